/*
 * Decides which netlist edges and nodes retiming leaves out, with different rules for building the
 * dual graph and for walking the netlist afterwards. Both kinds of edge test lead to one core
 * predicate, which applies its rules in a fixed order and can also report why an edge is skipped.
 * initialize_with_netlist has to run before the node tests: it stores the variable-latency object,
 * groups the nodes joined by kept edges and marks the groups that hold a register. Answers about a
 * node's place in the dual graph are cached per direction until l_reset_caches. In compare mode
 * the edge helpers repeat their test on the edge's twin in the other netlist.
 */
#include "rtm/dual_graph/rtm_skip.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdio>
#include <fstream>
#include <type_traits>
#include <utility>

#include "host/cdb/cdb_atom.h"
#include "host/cut/cut_atom_util.h"
#include "host/gen/gen_profile_bins.h"
#include "host/msg/msg.h"
#include "host/put/put.h"
#include "host/put/put_ranges.h"
#include "host/tdb/tdb_netlist.h"
#include "rtm/config/rtm_assert.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_dbg.h"
#include "rtm/config/rtm_prl_grain.h"
#include "rtm/netlist/rtm_drix_slot.h"
#include "rtm/dual_graph/rtm_dual_graph.h"
#include "rtm/config/rtm_file_init.h"
#include "rtm/netlist/rtm_netlist.h"
#include "rtm/resolution/rtm_resolution.h"
#include "rtm/netlist/rtm_rnl_netlist.h"
#include "rtm/hold/rtm_variable_latency.h"

RTM_FILE_INIT();

namespace {

// Edges every rule skips: cut or scc.
constexpr unsigned int l_always_skip_mask = TDB_EDGE_FLAG_CUT | TDB_EDGE_FLAG_SCC;

// Needs both the option and the debug level. The extended-cut message in the core predicate asks
// for the option alone.
bool l_verbose_on_channel() { return RTM_CFG::RTM_SKIP_VERBOSE.m_value && MSG_D::debug_messages_enabled("RTM", 2); }

char l_yn(bool b) { return b ? 'Y' : 'N'; }
char l_digit(bool b) { return b ? '1' : '0'; }

// The id ranges of a view: the retiming netlist's when it has one.
int l_num_node_ids(const RNL_NETLIST* view)
{
    // A view with neither netlist gives 0, so a loop over its ids does nothing.
    if (view == nullptr) return 0;
    if (const RTM_NETLIST* rtm = view->get_rtm_netlist()) return rtm->get_num_nodes();
    return view->get_tdb_netlist() == nullptr ? 0 : view->get_tdb_netlist()->get_node_count();
}

int l_num_edge_ids(const RNL_NETLIST* view)
{
    if (view == nullptr) return 0;
    if (const RTM_NETLIST* rtm = view->get_rtm_netlist()) return rtm->get_num_edges();
    return view->get_tdb_netlist() == nullptr ? 0 : view->get_tdb_netlist()->get_edge_count();
}

// The id must be below l_num_edge_ids of the same view. That count is 0 without any netlist, which
// keeps the host branch from reading through a null pointer.
RNL_EDGE_P l_find_view_edge(const RNL_NETLIST* view, int id)
{
    if (const RTM_NETLIST* rtm = view->get_rtm_netlist())
        return RNL_EDGE_P(static_cast<const RTM_EDGE*>(rtm->find_edge(id)));
    return RNL_EDGE_P(static_cast<const TDB_EDGE*>(view->get_tdb_netlist()->get_edge(id)));
}

// A retiming node by id; none for -1 or an id outside the store.
const RTM_NODE* l_rtm_node(const RTM_NETLIST* netlist, int id)
{
    if (id < 0 || id >= netlist->get_num_nodes()) return nullptr;
    return netlist->find_node(id);
}

// Whether a retiming edge's worst-case slack is the no-constraint value. The
// marker must cover the edge.
bool l_has_no_timing(const RTM_EDGE* edge, const RTM_NETLIST* netlist)
{
    const int rtm_edge_id = edge->get_id();
    RTM_ASSERT(rtm_edge_id >= 0 && static_cast<unsigned int>(rtm_edge_id) < netlist->get_edge_wc_slack_is_max().size());
    return netlist->get_edge_wc_slack_is_max()[static_cast<unsigned int>(rtm_edge_id)];
}

bool l_has_no_timing(const TDB_EDGE* edge, const TDB_NETLIST*)
{
    return edge->get_wc_slack() == TDB_UNCONSTRAINED_SLACK;
}

// An edge's ends in its own netlist; a retiming edge needs the netlist.
std::pair<const TDB_NODE*, const TDB_NODE*> l_edge_ends(const TDB_EDGE* edge, const TDB_NETLIST* netlist)
{
    return {edge->get_src_node(netlist), edge->get_dst_node(netlist)};
}

std::pair<const RTM_NODE*, const RTM_NODE*> l_edge_ends(const RTM_EDGE* edge, const RTM_NETLIST* netlist)
{
    // A retiming edge gives only the ids of its ends, so the netlist has to turn them into nodes.
    // Either result may be null.
    RTM_ASSERT(netlist != nullptr);
    return {l_rtm_node(netlist, edge->get_src_id()), l_rtm_node(netlist, edge->get_dst_id())};
}

// A register's edge into a timing node keeps its timing even without a
// constraint. A retiming node counts by its host node.
bool l_reg_into_timing_node(const TDB_NODE* src, const TDB_NODE* dst)
{
    return src != nullptr && src->is_reg() && rtm_is_timing_node(dst);
}

// The host node is read only when the retiming node has one. A destination without a host node
// therefore never counts as a timing node, and an edge without timing into it gets no exemption
// from the slack rule.
bool l_reg_into_timing_node(const RTM_NODE* src, const RTM_NODE* dst)
{
    return src != nullptr && src->is_reg() && dst != nullptr && dst->is_tdb_backed() &&
           rtm_is_timing_node(dst->get_tdb_node());
}

// Any one of the three options opens the clock-as-data classifiers. With all three off they answer
// false, so the core predicate's clock-as-data rule has no effect even in racad mode, where it is
// tried without looking at its own option.
bool l_clk_as_data_options_on()
{
    return RTM_CFG::RTM_SKIP_CLK_AS_DATA_IN_NON_FF_IN_SKIP.m_value ||
           RTM_CFG::RTM_SKIP_CLK_AS_DATA_IN_NON_FF_IN_SKIP_DUAL_GRAPH.m_value ||
           RTM_CFG::RTM_SKIP_CLK_AS_DATA_IN_NON_FF_IN_TDB.m_value;
}

// The clock-as-data test once the ends are known: a synchronous edge from
// the clock input of a non-flip-flop atom into a register of the same atom.
bool l_clk_as_data(bool synch, const CDB_ATOM_NODE* src_atom, bool dst_is_reg, const CDB_ATOM_NODE* dst_atom,
                   const CDB_ATOM_ITERM* src_iterm)
{
    // All parts must hold. A clock input of a non-flip-flop atom that feeds a register of that
    // same atom counts; the same input feeding a register of another atom does not, nor does an
    // edge that is not synchronous.
    if (!synch || src_atom == nullptr || src_atom->is_ff()) return false;
    if (!dst_is_reg || dst_atom != src_atom) return false;
    return src_iterm != nullptr && CUT_ATOM_UTIL::is_iterm_clock(src_iterm);
}

// The mismatch line of the compare-mode cross-check and, unless the edge
// pair is an added_tpd one, the internal error.
void l_report_mismatch(bool own_is_tdb, bool added_tpd, bool own, bool twin, const bool* own_vl, bool twin_vl,
                       const bool* own_de, bool twin_de, const std::string& edge_name, bool wc_slack_check,
                       bool check_non_retimable, bool extended_cut_check, bool not_in_dual_graph_check)
{
    // A null output pointer means the caller did not ask for that value, so both sides print '?'
    // and not a value that was never computed.
    const char own_v = own_vl == nullptr ? '?' : l_yn(*own_vl);
    const char twin_v = own_vl == nullptr ? '?' : l_yn(twin_vl);
    const char own_d = own_de == nullptr ? '?' : l_yn(*own_de);
    const char twin_d = own_de == nullptr ? '?' : l_yn(twin_de);
    RTM_DBG::msg("skip mismatch%s: %s %c vs %s %c, vlat %c vs %c, dead %c vs %c,  on edge %s "
                 "(wc_slack_check=%c check_non_retimable=%c extended_cut_check=%c not_in_dual_graph_check=%c "
                 "is_variable_latency=%s is_deadend=%s)",
                 added_tpd ? " [ADDED_TPD]" : "", own_is_tdb ? "tdb" : "rtm", l_yn(own), own_is_tdb ? "rtm" : "tdb",
                 l_yn(twin), own_v, twin_v, own_d, twin_d, edge_name.c_str(), l_yn(wc_slack_check),
                 l_yn(check_non_retimable), l_yn(extended_cut_check), l_yn(not_in_dual_graph_check),
                 own_vl == nullptr ? "null" : "not-null", own_de == nullptr ? "null" : "not-null");
    // The message comes first, so the details are out before the internal error is raised. An
    // added_tpd pair may differ and gets only the message.
    if (!added_tpd) MSG_INTERNAL_ERROR::report("skip mismatch", "RTM", __FILE__, __LINE__);
}

bool l_mismatch(bool own, bool twin, const bool* own_vl, bool twin_vl, const bool* own_de, bool twin_de)
{
    // Outputs count only when the caller asked for them: equal answers with different
    // variable-latency bits are a mismatch with the pointer set, and a match with it null.
    return own != twin || (own_vl != nullptr && *own_vl != twin_vl) || (own_de != nullptr && *own_de != twin_de);
}

// The text after "Skipping " of the in/out extended-cut line.
std::string l_vlat_sides(bool in, bool out)
{
    // Gives "VLAT_IN", "VLAT_OUT" or, for an edge at both kinds of cut, "VLAT_IN/VLAT_OUT".
    std::string s;
    if (in) s += "VLAT_IN";
    if (in && out) s += "/";
    if (out) s += "VLAT_OUT";
    return s;
}

// Numbers the dump files across all RTM_SKIP objects of the process.
std::atomic<int> s_skip_dump_count{0};

}  // namespace

// ---------------------------------------------------------------------------
// Construction and state
// ---------------------------------------------------------------------------

RTM_SKIP::RTM_SKIP(RTM_KSF* ksf, const RTM_DRIX_SLOT_MGR& slot_mgr, bool racad_mode, bool depop_mode)
    : m_ksf(ksf),
      m_drix_slot_mgr(slot_mgr),
      m_racad_mode(racad_mode),
      m_depop_mode(depop_mode)
{}

RTM_SKIP::~RTM_SKIP() = default;

// The slot manager's own netlist wins over the one behind its view. The result is null when
// neither has a host netlist, so callers have to allow for that.
const TDB_NETLIST* RTM_SKIP::l_tdb_netlist() const
{
    if (const TDB_NETLIST* tdb = m_drix_slot_mgr.tdb_netlist()) return tdb;
    const RNL_NETLIST* view = m_drix_slot_mgr.rnl_netlist();
    return view == nullptr ? nullptr : view->get_tdb_netlist();
}

// Same order as for the host netlist: the slot manager's pointer first, then the view's, else
// null.
const RTM_NETLIST* RTM_SKIP::l_rtm_netlist() const
{
    if (const RTM_NETLIST* rtm = m_drix_slot_mgr.rtm_netlist()) return rtm;
    const RNL_NETLIST* view = m_drix_slot_mgr.rnl_netlist();
    return view == nullptr ? nullptr : view->get_rtm_netlist();
}

// The exact opposite of l_extended_cut_rules_apply. While the dual graph is built, either edges
// without timing are skipped in general, or the extended-cut rules pick out only those at a cut.
// With both transfer options on and depop mode off this is false even in racad mode; turn the
// racad option off and racad mode gives true. A change to one of the two methods needs the
// matching change in the other.
bool RTM_SKIP::l_wc_slack_check_for_dual_graph() const
{
    return (m_racad_mode && !RTM_CFG::RTM_VARIABLE_LATENCY_EXTENDED_CUT_TRANSFERS_RACAD.m_value) || m_depop_mode ||
           !RTM_CFG::RTM_VARIABLE_LATENCY_EXTENDED_CUT_TRANSFERS.m_value;
}

// Stricter than the dual-graph version: racad mode turns the slack check on here whatever the
// racad transfer option says, because the extended-cut rules are not used for traversal to take
// its place.
bool RTM_SKIP::l_wc_slack_check_for_traversal() const
{
    return m_racad_mode || m_depop_mode || !RTM_CFG::RTM_VARIABLE_LATENCY_EXTENDED_CUT_TRANSFERS.m_value;
}

bool RTM_SKIP::l_extended_cut_rules_apply() const
{
    return RTM_CFG::RTM_VARIABLE_LATENCY_EXTENDED_CUT_TRANSFERS.m_value && !m_depop_mode &&
           (!m_racad_mode || RTM_CFG::RTM_VARIABLE_LATENCY_EXTENDED_CUT_TRANSFERS_RACAD.m_value);
}

// In compare mode on a retiming view, a host edge is looked up under its retiming twin, so both
// sides of the cross-check ask the variable-latency object about the same edge. Without a twin, or
// outside compare mode, the host edge itself goes through the view's type check and is wrapped.
RNL_EDGE_P RTM_SKIP::l_vlat_edge_handle(const TDB_EDGE* edge) const
{
    const RNL_NETLIST* view = m_drix_slot_mgr.rnl_netlist();
    RTM_ASSERT(view != nullptr);
    if (RTM_CFG::RTM_NETLIST_TEST_COMPARE.m_value && view->is_rtm_based()) {
        const RTM_NETLIST* rtm = view->get_rtm_netlist();
        if (RTM_CFG::RTM_NETLIST_EXPAND_TDB_RES.m_value)
            return RNL_EDGE_P(static_cast<const RTM_EDGE*>(rtm->get_any_edge_for_test<RTM_EDGE, TDB_EDGE>(edge)));
        if (const RTM_EDGE* mapped = rtm->rtm_edge_from_tdb_edge(edge)) return RNL_EDGE_P(mapped);
    }
    view->check_type(edge);
    return RNL_EDGE_P(edge);
}

// A retiming edge needs no mapping. The overload lets the core predicate make the same call for
// both edge types.
RNL_EDGE_P RTM_SKIP::l_vlat_edge_handle(const RTM_EDGE* edge) const { return RNL_EDGE_P(edge); }

// ---------------------------------------------------------------------------
// The core predicate
// ---------------------------------------------------------------------------

template <class EDGE, class NETLIST>
bool RTM_SKIP::should_skip_edge_helper_helper(EDGE edge, const NETLIST* netlist, bool wc_slack_check,
                                              bool check_non_retimable, bool extended_cut_check,
                                              bool not_in_dual_graph_check, bool* is_variable_latency,
                                              bool* is_deadend) const
{
    // Both outputs are cleared before the first return, so each exit leaves them defined. They are
    // raised only by the rule that decides: an edge skipped for its cut flag reports neither, even
    // if a later rule would have matched too.
    if (is_variable_latency != nullptr) *is_variable_latency = false;
    if (is_deadend != nullptr) *is_deadend = false;
    if (edge == nullptr) return true;
    if ((edge->get_flags() & l_always_skip_mask) != 0) return true;

    // The ends are looked up only by the rules below that read them, which
    // apply to edges without timing.
    // A retiming edge is read through its netlist; a host edge needs none.
    if constexpr (std::is_same_v<NETLIST, RTM_NETLIST>) RTM_ASSERT(netlist != nullptr);
    // Two things must agree: the caller asks for the extended-cut rules, and the options and modes
    // allow them. Traversal never asks, so it does not need the variable-latency object.
    const bool extended_cut_rules = extended_cut_check && l_extended_cut_rules_apply();

    if (extended_cut_rules) {
        // The pointer is set by initialize_with_netlist and cleared by set_netlist_invalid, so a
        // test under these rules is valid only between the two calls.
        RTM_ASSERT(m_vlat != nullptr);
        if (m_vlat->is_vlat_extended_cut_edge(l_vlat_edge_handle(edge))) {
            if (is_deadend != nullptr) *is_deadend = true;
            return true;
        }
    }
    // This rule reads the finished dual graph, so a caller that runs while the graph is being
    // built has to pass false for not_in_dual_graph_check. Racad and depop modes leave the rule
    // out altogether.
    if (RTM_CFG::RTM_VARIABLE_LATENCY_EXTENDED_CUT_TRANSFERS.m_value && not_in_dual_graph_check && !m_racad_mode &&
        !m_depop_mode && should_skip_edge_not_in_dual_graph<EDGE>(edge))
        return true;

    const bool no_timing = l_has_no_timing(edge, netlist);
    // Example: an edge without timing between two plain combinational nodes is skipped here and
    // reported as variable latency, while one from a register into a timing node goes on to the
    // rules below.
    if (wc_slack_check && no_timing) {
        const auto ends = l_edge_ends(edge, netlist);
        if (!l_reg_into_timing_node(ends.first, ends.second)) {
            if (is_variable_latency != nullptr) *is_variable_latency = true;
            if (l_verbose_on_channel())
                RTM_DBG::msg("Skipping vlat max_slack edge: %s",
                             edge_string_name<EDGE, NETLIST>(edge, netlist).c_str());
            return true;
        }
    }
    // Here the edge is skipped with both outputs left false: clock used as data is neither
    // variable latency nor a dead end.
    if ((m_racad_mode || RTM_CFG::RTM_SKIP_CLK_AS_DATA_IN_NON_FF_IN_SKIP.m_value) &&
        is_non_ff_clk_as_data_edge<EDGE, NETLIST>(edge, netlist))
        return true;
    // Only edges without timing that touch a cut are skipped: the destination is tested as an
    // input cut, the source as an output cut. An edge without timing away from any cut is kept by
    // this rule, unlike under the slack check above.
    if (extended_cut_rules && no_timing) {
        const auto ends = l_edge_ends(edge, netlist);
        const bool in = m_vlat->is_input_vlat_extended_cut(ends.second);
        const bool out = m_vlat->is_output_vlat_extended_cut(ends.first);
        if (in || out) {
            if (is_variable_latency != nullptr) *is_variable_latency = true;
            if (RTM_CFG::RTM_SKIP_VERBOSE.m_value)
                RTM_DBG::msg("Skipping %s max_slack/extended_cut edge: %s", l_vlat_sides(in, out).c_str(),
                             edge_string_name<EDGE, NETLIST>(edge, netlist).c_str());
            return true;
        }
    }
    // Comes last, so a non-retimable edge that an earlier rule also matches still reports that
    // rule's output. This rule itself sets none.
    if (check_non_retimable) return is_non_retimable_edge<EDGE, NETLIST>(edge, netlist);
    return false;
}

// The template body lives in this source file, so these two instantiations are what lets code in
// other source files link against it.
template bool RTM_SKIP::should_skip_edge_helper_helper<const TDB_EDGE*, TDB_NETLIST>(
    const TDB_EDGE* edge, const TDB_NETLIST* netlist, bool wc_slack_check, bool check_non_retimable,
    bool extended_cut_check, bool not_in_dual_graph_check, bool* is_variable_latency, bool* is_deadend) const;
template bool RTM_SKIP::should_skip_edge_helper_helper<const RTM_EDGE*, RTM_NETLIST>(
    const RTM_EDGE* edge, const RTM_NETLIST* netlist, bool wc_slack_check, bool check_non_retimable,
    bool extended_cut_check, bool not_in_dual_graph_check, bool* is_variable_latency, bool* is_deadend) const;

// ---------------------------------------------------------------------------
// Per-netlist tests with the compare-mode cross-check
// ---------------------------------------------------------------------------

namespace {

// The twin of an edge in the other netlist; null when it has none (only
// without resolution expansion).
const RTM_EDGE* l_twin(const TDB_EDGE* edge, const RTM_NETLIST* rtm, const TDB_NETLIST*)
{
    // Without resolution expansion an edge may have no twin, and the caller drops the comparison.
    // With expansion a twin must exist, hence the assert.
    if (!RTM_CFG::RTM_NETLIST_EXPAND_TDB_RES.m_value) return rtm->rtm_edge_from_tdb_edge(edge);
    const RTM_EDGE* rtm_edge = rtm->get_any_edge_for_test<RTM_EDGE, TDB_EDGE>(edge);
    RTM_ASSERT(rtm_edge != nullptr);
    return rtm_edge;
}
const TDB_EDGE* l_twin(const RTM_EDGE* edge, const RTM_NETLIST* rtm, const TDB_NETLIST* tdb)
{
    if (!RTM_CFG::RTM_NETLIST_EXPAND_TDB_RES.m_value) return edge->get_tdb_edge(tdb);
    const TDB_EDGE* tdb_edge = rtm->get_any_edge_for_test<TDB_EDGE, RTM_EDGE>(edge);
    RTM_ASSERT(tdb_edge != nullptr);
    return tdb_edge;
}
// The retiming edge of a pair.
const RTM_EDGE* l_rtm_of_pair(const TDB_EDGE*, const RTM_EDGE* twin) { return twin; }
const RTM_EDGE* l_rtm_of_pair(const RTM_EDGE* edge, const TDB_EDGE*) { return edge; }

// Compare mode: runs the same test on the edge's twin in the other netlist
// (asking for the outputs the caller asked for) and reports a mismatch with
// result, the test's answer for edge in own.
template <class EDGE, class NETLIST, class TWIN_NETLIST>
void l_cross_check(const RTM_SKIP& skip, EDGE edge, const NETLIST* own, const TWIN_NETLIST* other,
                   const RTM_NETLIST* rtm, const TDB_NETLIST* tdb, bool result, bool wc_slack_check,
                   bool check_non_retimable, bool extended_cut_check, bool not_in_dual_graph_check,
                   const bool* is_variable_latency, const bool* is_deadend)
{
    // The variable is a const pointer. TWIN drops that outer const and keeps the pointed-to const,
    // so it names the type the core predicate is instantiated for.
    auto* const twin_edge = l_twin(edge, rtm, tdb);
    using TWIN = std::remove_const_t<decltype(twin_edge)>;
    if (twin_edge == nullptr) return;
    bool twin_vl = false, twin_de = false;
    // The twin goes straight to the core predicate. Through should_skip_edge_helper it would be
    // cross-checked against the first edge again, and the two calls would never end.
    const bool twin = skip.should_skip_edge_helper_helper<TWIN, TWIN_NETLIST>(
        twin_edge, other, wc_slack_check, check_non_retimable, extended_cut_check, not_in_dual_graph_check,
        is_variable_latency != nullptr ? &twin_vl : nullptr, is_deadend != nullptr ? &twin_de : nullptr);
    if (!l_mismatch(result, twin, is_variable_latency, twin_vl, is_deadend, twin_de)) return;
    // The flag is read from the retiming edge of the pair, whichever side the test started from,
    // so both directions excuse the same pairs.
    const bool added_tpd = (l_rtm_of_pair(edge, twin_edge)->get_flags() & TDB_EDGE_FLAG_ADDED_TPD) != 0;
    l_report_mismatch(std::is_same<NETLIST, TDB_NETLIST>::value, added_tpd, result, twin, is_variable_latency, twin_vl,
                      is_deadend, twin_de, edge_string_name<EDGE, NETLIST>(edge, own), wc_slack_check,
                      check_non_retimable, extended_cut_check, not_in_dual_graph_check);
}

}  // namespace

// Tests a host edge and, in compare mode, its retiming twin. The comparison can only report: the
// answer returned is the host edge's own. A null edge is skipped, has no twin and is not compared.
bool RTM_SKIP::should_skip_edge_helper(const TDB_EDGE* edge, bool wc_slack_check, bool check_non_retimable,
                                       bool extended_cut_check, bool not_in_dual_graph_check, bool* is_variable_latency,
                                       bool* is_deadend) const
{
    const TDB_NETLIST* tdb = l_tdb_netlist();
    const bool result = should_skip_edge_helper_helper<const TDB_EDGE*, TDB_NETLIST>(
        edge, tdb, wc_slack_check, check_non_retimable, extended_cut_check, not_in_dual_graph_check,
        is_variable_latency, is_deadend);
    const RTM_NETLIST* rtm = l_rtm_netlist();
    if (RTM_CFG::RTM_NETLIST_TEST_COMPARE.m_value && rtm != nullptr && edge != nullptr)
        l_cross_check(*this, edge, tdb, rtm, rtm, tdb, result, wc_slack_check, check_non_retimable, extended_cut_check,
                      not_in_dual_graph_check, is_variable_latency, is_deadend);
    return result;
}

bool RTM_SKIP::should_skip_edge_helper(const RTM_EDGE* edge, bool wc_slack_check, bool check_non_retimable,
                                       bool extended_cut_check, bool not_in_dual_graph_check, bool* is_variable_latency,
                                       bool* is_deadend) const
{
    const RTM_NETLIST* rtm = l_rtm_netlist();
    const bool result = should_skip_edge_helper_helper<const RTM_EDGE*, RTM_NETLIST>(
        edge, rtm, wc_slack_check, check_non_retimable, extended_cut_check, not_in_dual_graph_check,
        is_variable_latency, is_deadend);
    if (edge == nullptr) {
        // Set after the call because the core predicate has just cleared it. A null retiming edge
        // is thus skipped and reported as variable latency, while the host overload leaves the
        // output false for a null edge.
        if (is_variable_latency != nullptr) *is_variable_latency = true;
        return result;
    }
    if (RTM_CFG::RTM_NETLIST_TEST_COMPARE.m_value && rtm != nullptr) {
        const TDB_NETLIST* tdb = l_tdb_netlist();
        l_cross_check(*this, edge, rtm, tdb, rtm, tdb, result, wc_slack_check, check_non_retimable, extended_cut_check,
                      not_in_dual_graph_check, is_variable_latency, is_deadend);
    }
    return result;
}

// Sends the handle to the overload for the netlist it belongs to, so the ends, flags and slack are
// all read from that one netlist.
bool RTM_SKIP::should_skip_edge_helper(RNL_EDGE_P edge, bool wc_slack_check, bool check_non_retimable,
                                       bool extended_cut_check, bool not_in_dual_graph_check, bool* is_variable_latency,
                                       bool* is_deadend) const
{
    if (edge.is_rtm())
        return should_skip_edge_helper(edge.get_rtm_edge(), wc_slack_check, check_non_retimable, extended_cut_check,
                                       not_in_dual_graph_check, is_variable_latency, is_deadend);
    return should_skip_edge_helper(edge.get_tdb_edge(), wc_slack_check, check_non_retimable, extended_cut_check,
                                   not_in_dual_graph_check, is_variable_latency, is_deadend);
}

// ---------------------------------------------------------------------------
// Purpose-specific tests
// ---------------------------------------------------------------------------

template <>
bool RTM_SKIP::should_skip_edge_for_dual_graph_building<RNL_EDGE_P>(RNL_EDGE_P edge, bool* is_variable_latency,
                                                                    bool* is_deadend) const
{
    const bool wc_slack_check = l_wc_slack_check_for_dual_graph();
    // This return comes before the core predicate, so it does not write the two outputs and the
    // caller's starting values stand. dump_skips_to_file sets both to false before the call for
    // this reason.
    if (RTM_CFG::RTM_SKIP_CLK_AS_DATA_IN_NON_FF_IN_SKIP_DUAL_GRAPH.m_value && edge.is_present()) {
        const RNL_NETLIST* view = m_drix_slot_mgr.rnl_netlist();
        const RNL_NODE_P src = edge.get_src_node(view);
        const RNL_NODE_P dst = edge.get_dst_node(view);
        if (src.is_present() && dst.is_present() &&
            l_clk_as_data(edge.get_fanin_type() == TDB_EDGE_FANIN_TYPE_SYNCH, view->get_atom_from_node(src),
                          dst.is_reg(), view->get_atom_from_node(dst), edge.get_src_iterm(view)))
            return true;
    }
    // Non-retimable edges are not skipped for that reason here, and the dual-graph test is off
    // because that graph is what the caller is building. The extended-cut rules are on, so the
    // variable-latency object must be set when they apply.
    return should_skip_edge_helper(edge, wc_slack_check, false, true, false, is_variable_latency, is_deadend);
}

// Mirrors the building test with the switches turned round: non-retimable edges and edges outside
// the dual graph are skipped, the extended-cut rules are off, and no outputs are asked for. With
// the transfer option on, and outside racad and depop modes, a dual graph must be present.
bool RTM_SKIP::should_skip_edge_for_traversal(RNL_EDGE_P edge) const
{
    return should_skip_edge_helper(edge, l_wc_slack_check_for_traversal(), true, false, true, nullptr, nullptr);
}

template <>
bool RTM_SKIP::should_skip_edge_for_traversal<RNL_EDGE_P>(RNL_EDGE_P edge) const
{
    return should_skip_edge_for_traversal(edge);
}

template <>
bool RTM_SKIP::should_skip_edge_for_traversal<const TDB_EDGE*>(const TDB_EDGE* edge) const
{
    const RNL_NETLIST* view = m_drix_slot_mgr.rnl_netlist();
    // A host edge is tested against the dual graph only if the view is missing, is host based, or
    // resolution expansion is on. On a retiming view without expansion the rule is left out, and
    // the remaining rules decide alone.
    const bool not_in_dual_graph_check =
        view == nullptr || !view->is_rtm_based() || RTM_CFG::RTM_NETLIST_EXPAND_TDB_RES.m_value;
    return should_skip_edge_helper(edge, l_wc_slack_check_for_traversal(), true, false, not_in_dual_graph_check,
                                   nullptr, nullptr);
}

// Lets callers with a pointer to a non-const edge use the same test; template arguments are
// matched exactly, so the const version would not be chosen by itself.
template <>
bool RTM_SKIP::should_skip_edge_for_traversal<TDB_EDGE*>(TDB_EDGE* edge) const
{
    return should_skip_edge_for_traversal<const TDB_EDGE*>(edge);
}

// ---------------------------------------------------------------------------
// Static classifiers
// ---------------------------------------------------------------------------

template <>
bool RTM_SKIP::is_non_retimable_edge<const RTM_EDGE*, RTM_NETLIST>(const RTM_EDGE* edge, const RTM_NETLIST* netlist)
{
    // Null counts as retimable here, the reverse of the skip tests, where null means skip.
    if (edge == nullptr) return false;
    const RTM_NODE* dst = netlist == nullptr ? nullptr : l_rtm_node(netlist, edge->get_dst_id());
    // For a register or latch destination the fanin type alone decides: a synchronous fanin can be
    // retimed, any other cannot. The scc flag is looked at only for other destinations, or when
    // the destination is not found.
    if (dst != nullptr && dst->is_reg_or_latch()) return edge->get_fanin_type() != TDB_EDGE_FANIN_TYPE_SYNCH;
    return (edge->get_flags() & TDB_EDGE_FLAG_SCC) != 0;
}

template <>
bool RTM_SKIP::is_non_retimable_edge<const TDB_EDGE*, TDB_NETLIST>(const TDB_EDGE* edge, const TDB_NETLIST* netlist)
{
    if (edge == nullptr) return false;
    const TDB_NODE* dst = edge->get_dst_node(netlist);
    // Same rule as for retiming edges, so the two sides of a cross-check agree on a twin pair with
    // the same fanin type and destination kind.
    if (dst != nullptr && dst->is_reg_or_latch()) return edge->get_fanin_type() != TDB_EDGE_FANIN_TYPE_SYNCH;
    return (edge->get_flags() & TDB_EDGE_FLAG_SCC) != 0;
}

template <>
bool RTM_SKIP::is_non_ff_clk_as_data_edge<const TDB_EDGE*, TDB_NETLIST>(const TDB_EDGE* edge,
                                                                        const TDB_NETLIST* netlist)
{
    // The option test comes first, so with the options off no ends or atoms are looked up.
    if (!l_clk_as_data_options_on() || edge == nullptr) return false;
    const TDB_NODE* src = edge->get_src_node(netlist);
    const TDB_NODE* dst = edge->get_dst_node(netlist);
    if (src == nullptr || dst == nullptr) return false;
    return l_clk_as_data(edge->get_fanin_type() == TDB_EDGE_FANIN_TYPE_SYNCH, tdb_get_atom_from_node(netlist, src),
                         dst->is_reg(), tdb_get_atom_from_node(netlist, dst), src->get_iterm());
}

template <>
bool RTM_SKIP::is_non_ff_clk_as_data_edge<const RTM_EDGE*, RTM_NETLIST>(const RTM_EDGE* edge,
                                                                        const RTM_NETLIST* netlist)
{
    // A missing netlist answers false here instead of failing, since the ends cannot be found
    // without it.
    if (!l_clk_as_data_options_on() || edge == nullptr || netlist == nullptr) return false;
    const RTM_NODE* src = l_rtm_node(netlist, edge->get_src_id());
    const RTM_NODE* dst = l_rtm_node(netlist, edge->get_dst_id());
    if (src == nullptr || dst == nullptr) return false;
    // Only a source that mirrors a host node stands for an atom input term.
    const TDB_NODE* src_host = src->get_tdb_node();
    return l_clk_as_data(edge->get_fanin_type() == TDB_EDGE_FANIN_TYPE_SYNCH, src->get_atom(netlist), dst->is_reg(),
                         dst->get_atom(netlist), src_host == nullptr ? nullptr : src_host->get_iterm());
}

// ---------------------------------------------------------------------------
// Components and useless nodes
// ---------------------------------------------------------------------------

void RTM_SKIP::initialize_with_netlist(RTM_VARIABLE_LATENCY* vlat)
{
    GEN_SCOPED_PROFILE_BIN bin("rtm_skip_initialize", "RTM");
    // Has to come before the component search, whose edge tests assert on this pointer when the
    // extended-cut rules apply. The valid flag follows the search, because is_useless_node reads
    // the search's result.
    m_vlat = vlat;
    find_non_registered_components(m_drix_slot_mgr.rnl_netlist());
    m_netlist_valid = true;
    l_reset_caches();
}

// Fills m_node_in_group_with_reg. On this thread it takes three passes: walk from each node and
// join groups, point each node at the root of its group, then copy the root's register bit to the
// node. In group, an entry holds a node's group id and a group id is the id of the node its walk
// began at, so one array serves as both labels and parent links.
void RTM_SKIP::find_non_registered_components(const RNL_NETLIST* netlist)
{
    RTM_ASSERT(netlist != nullptr);
    const int n = l_num_node_ids(netlist);
    // The groups are the connected parts over the kept fanout edges, whatever
    // the walk's order: the edge tests go to the workers, and the groups are
    // joined here. Debug lines keep their order on this thread.
    const int workers = PUT_PROCESSOR_MANAGER::get_max_threads(INT_MAX);
    // A node count above the part size means at least two parts, so there is work to share. Any
    // verbose or compare setting keeps the search here, since its edge tests may print.
    if (workers > 1 && static_cast<size_t>(n) > RTM_PRL_PART_WALKED && !l_verbose_on_channel() &&
        !RTM_CFG::RTM_SKIP_VERBOSE.m_value && !RTM_CFG::RTM_NETLIST_TEST_COMPARE.m_value) {
        find_non_registered_components_on_workers(netlist);
        return;
    }
    std::vector<int> group(static_cast<size_t>(n), SKIP_EDGE_INVALID_GROUP_ID);
    KTL_BOOL_VECTOR group_has_reg;
    group_has_reg.resize(static_cast<unsigned int>(n), false);

    const bool wc_slack_check = l_wc_slack_check_for_dual_graph();
    std::vector<RNL_NODE_P> stack;
    // A node labelled by an earlier walk is still passed on; the walk then only joins two groups
    // that already share a root, which changes nothing.
    for (int id = 0; id < n; ++id) {
        const RNL_NODE_P node = netlist->find_node(id);
        if (node.is_present())
            find_non_registered_components_traverse(node, id, group, group_has_reg, wc_slack_check, stack);
    }
    // Needed before the bits are read: afterwards each present node's entry is the root itself,
    // and a bit set on a group that was joined to another has been carried up to that root.
    for (int id = 0; id < n; ++id) {
        if (netlist->find_node(id).is_present()) resolve_node_group(id, false, group, group_has_reg);
    }

    // Starts from an empty vector, so no bit from an earlier netlist survives the resize.
    m_node_in_group_with_reg = KTL_BOOL_VECTOR();
    m_node_in_group_with_reg.resize(static_cast<unsigned int>(n), false);
    const bool verbose = l_verbose_on_channel();
    for (int id = 0; id < n; ++id) {
        const RNL_NODE_P node = netlist->find_node(id);
        if (!node.is_present()) continue;
        const int root = group[static_cast<size_t>(id)];
        const bool reg = group_has_reg[static_cast<unsigned int>(root)];
        m_node_in_group_with_reg.set(static_cast<unsigned int>(id), reg);
        if (verbose)
            RTM_DBG::msg("node_id=%d group=%d reg=%c [%s]", id, root, l_yn(reg), node.get_string_name(netlist).c_str());
    }
}

// Gives the same bits as the walk on one thread. Workers collect the kept edges as id pairs and
// classify the nodes; this thread then joins the pairs and spreads the register bits. The edge
// tests run without the dual-graph rule, so they do not touch its caches.
void RTM_SKIP::find_non_registered_components_on_workers(const RNL_NETLIST* netlist)
{
    const int n = l_num_node_ids(netlist);
    const bool wc_slack_check = l_wc_slack_check_for_dual_graph();
    // Rounds up: with one node more than the part size there are two parts, the second holding a
    // single id.
    const size_t num_parts = (static_cast<size_t>(n) + RTM_PRL_PART_WALKED - 1) / RTM_PRL_PART_WALKED;
    std::vector<std::vector<std::pair<int, int>>> kept(num_parts);
    // One char per node and not a packed bit, so workers that write neighbouring ids never write
    // the same memory location. Each id belongs to one part, and each part fills only its own list
    // of pairs.
    std::vector<char> present(static_cast<size_t>(n), 0);
    std::vector<char> is_reg(static_cast<size_t>(n), 0);
    put_for_ranges(num_parts, size_t{1}, [&](size_t first, size_t last) {
        for (size_t p = first; p < last; ++p) {
            const int lo = static_cast<int>(p * RTM_PRL_PART_WALKED);
            const int hi = std::min(n, lo + static_cast<int>(RTM_PRL_PART_WALKED));
            for (int id = lo; id < hi; ++id) {
                const RNL_NODE_P node = netlist->find_node(id);
                if (!node.is_present()) continue;
                present[static_cast<size_t>(id)] = 1;
                is_reg[static_cast<size_t>(id)] = is_clocked_register_or_latch_or_pin(node) ? 1 : 0;
                const RNL_EDGE_RANGE fanouts = node.fanouts(netlist);
                for (RNL_EDGE_ITER it = fanouts.first; it != fanouts.second; ++it) {
                    const RNL_EDGE_P edge = *it;
                    bool is_variable_latency = false;
                    // The switches must stay the same as in
                    // find_non_registered_components_traverse, or the result would depend on the
                    // number of threads.
                    if (should_skip_edge_helper(edge, wc_slack_check, true, true, false, &is_variable_latency, nullptr))
                        continue;
                    const RNL_NODE_P dst = edge.get_dst_node(netlist);
                    if (!dst.is_present()) continue;
                    const int dst_id = dst.get_id();
                    // The id is used as an index into the parent and size arrays below, which have
                    // n entries.
                    RTM_ASSERT(dst_id >= 0 && dst_id < n);
                    kept[p].emplace_back(id, dst_id);
                }
            }
        }
    });

    // Union by size with path halving; the root of a group holds its
    // register bit.
    std::vector<int> parent(static_cast<size_t>(n));
    std::vector<int> size(static_cast<size_t>(n), 1);
    for (int id = 0; id < n; ++id) parent[static_cast<size_t>(id)] = id;
    // Returns the root and shortens the path as it goes: each visited node is pointed at its
    // grandparent, so later lookups take fewer steps. At a child of the root the grandparent is
    // the root itself, which ends the loop.
    const auto root_of = [&](int id) {
        while (parent[static_cast<size_t>(id)] != id) {
            const int up = parent[static_cast<size_t>(parent[static_cast<size_t>(id)])];
            parent[static_cast<size_t>(id)] = up;
            id = up;
        }
        return id;
    };
    for (const auto& part : kept) {
        for (const auto& [src, dst] : part) {
            int a = root_of(src);
            int b = root_of(dst);
            if (a == b) continue;
            // The larger group keeps its root. With pairs (0,1) and (2,1), the first makes 0 the
            // root of a group of size 2. For the second, a is 2 with size 1 and b is 0 with size
            // 2, so they are swapped and 2 goes under 0, giving size 3.
            if (size[static_cast<size_t>(a)] < size[static_cast<size_t>(b)]) std::swap(a, b);
            parent[static_cast<size_t>(b)] = a;
            size[static_cast<size_t>(a)] += size[static_cast<size_t>(b)];
        }
    }
    std::vector<char> group_has_reg(static_cast<size_t>(n), 0);
    // Runs after all pairs are joined, when the roots are final. A bit set earlier could sit on a
    // root that was later put under another.
    for (int id = 0; id < n; ++id)
        if (is_reg[static_cast<size_t>(id)] != 0) group_has_reg[static_cast<size_t>(root_of(id))] = 1;
    m_node_in_group_with_reg = KTL_BOOL_VECTOR();
    m_node_in_group_with_reg.resize(static_cast<unsigned int>(n), false);
    for (int id = 0; id < n; ++id) {
        // Ids without a node keep false. They are their own root and were never marked as
        // registers.
        if (present[static_cast<size_t>(id)] != 0 && group_has_reg[static_cast<size_t>(root_of(id))] != 0)
            m_node_in_group_with_reg.set(static_cast<unsigned int>(id));
    }
}

// Labels what can be reached from start over kept fanout edges with group_id, which is the id of
// start, and joins this group to any older group it meets. The stack comes from the caller so its
// memory is reused; it is empty on entry and on return.
void RTM_SKIP::find_non_registered_components_traverse(RNL_NODE_P start, int group_id, std::vector<int>& group,
                                                       KTL_BOOL_VECTOR& group_has_reg, bool wc_slack_check,
                                                       std::vector<RNL_NODE_P>& stack)
{
    const RNL_NETLIST* view = m_drix_slot_mgr.rnl_netlist();
    stack.push_back(start);
    while (!stack.empty()) {
        const RNL_NODE_P node = stack.back();
        stack.pop_back();
        // Destinations are pushed untested, so an absent one is dropped here.
        if (!node.is_present()) continue;
        const int node_id = node.get_id();
        RTM_ASSERT(node_id >= 0 && static_cast<size_t>(node_id) < group.size());
        const int g = group[static_cast<size_t>(node_id)];
        if (g == group_id) continue;
        // Example: 0->1, 2->1 and 2->3, with 3 a register. The walk from 0 labels 0 and 1. The
        // walk from 2 meets 1, so root 2 is put under root 0. If 3 is popped after that, it gets
        // label 2 and the bit lands on 2; resolving 3 later carries the bit to 0. The older
        // group's fanouts were already walked, so they are not followed again.
        if (g != SKIP_EDGE_INVALID_GROUP_ID) {
            const int r1 = resolve_node_group(group_id, false, group, group_has_reg);
            const int r2 = resolve_node_group(g, false, group, group_has_reg);
            group[static_cast<size_t>(r1)] = r2;
            if (group_has_reg[static_cast<unsigned int>(r1)]) group_has_reg.set(static_cast<unsigned int>(r2));
            continue;
        }
        group[static_cast<size_t>(node_id)] = group_id;
        // The bit goes on this walk's own id, which may no longer be a root after a join.
        // resolve_node_group moves it up when this node is resolved.
        if (is_clocked_register_or_latch_or_pin(node)) group_has_reg.set(static_cast<unsigned int>(group_id));
        const RNL_EDGE_RANGE fanouts = node.fanouts(view);
        for (RNL_EDGE_ITER it = fanouts.first; it != fanouts.second; ++it) {
            const RNL_EDGE_P edge = *it;
            bool is_variable_latency = false;
            if (!should_skip_edge_helper(edge, wc_slack_check, true, true, false, &is_variable_latency, nullptr))
                stack.push_back(edge.get_dst_node(view));
        }
    }
}

// Takes a node or group id and returns the root of its group, shortening the path for later calls.
// It reads the bits of the parents on the path, not the bit of the starting id itself, which is
// seen only if that id is its own root.
int RTM_SKIP::resolve_node_group(int group_id, bool has_reg, std::vector<int>& group, KTL_BOOL_VECTOR& group_has_reg)
{
    // Find the root, carrying the register bit from the first marked group
    // on the way up; then point every group on the path at the root.
    int current = group_id;
    bool reg = has_reg;
    int root = SKIP_EDGE_INVALID_GROUP_ID;
    for (;;) {
        RTM_ASSERT(current >= 0 && static_cast<size_t>(current) < group.size());
        const int parent = group[static_cast<size_t>(current)];
        // An id on the path without a label was never walked, so there is no root to reach.
        if (parent == SKIP_EDGE_INVALID_GROUP_ID)
            MSG_INTERNAL_ERROR::report("group_id != SKIP_EDGE_INVALID_GROUP_ID", "RTM", __FILE__, __LINE__);
        if (reg)
            group_has_reg.set(static_cast<unsigned int>(parent));
        else
            reg = group_has_reg[static_cast<unsigned int>(parent)];
        // A root is the entry that points at itself, as the first node of a walk does until its
        // group is joined to another.
        if (group[static_cast<size_t>(parent)] == parent) {
            root = parent;
            break;
        }
        current = parent;
    }
    // The parent is read before it is overwritten, since it is the only link to the rest of the
    // path.
    for (current = group_id; current != root;) {
        const int parent = group[static_cast<size_t>(current)];
        group[static_cast<size_t>(current)] = root;
        current = parent;
    }
    if (reg) group_has_reg.set(static_cast<unsigned int>(root));
    return root;
}

// Tells which nodes make a group count as registered. The keeper flags are tested first; a node
// that has one must also have a host node, as the assert demands, because the register, clock and
// latch facts are read from the host side.
bool RTM_SKIP::is_clocked_register_or_latch_or_pin(RNL_NODE_P node) const
{
    if (!node.is_present() || (node.get_flags() & TDB_NODE_KEEPER_MASK) == 0) return false;
    const TDB_NODE* tdb_node = node.is_rtm() ? node.get_rtm_node()->get_tdb_node() : node.get_tdb_node();
    RTM_ASSERT(tdb_node != nullptr);
    // A register without clock edges does not count by this line, but can still count through the
    // latch or pin flag below. Latches and pins need no clock edge.
    if (tdb_node->is_reg() && tdb_node->deprecated_clock_edges_size() != 0) return true;
    return (tdb_node->get_flags() & (TDB_NODE_FLAG_LATCH | TDB_NODE_FLAG_PIN)) != 0;
}

// A node is useless when its group holds no register, or when all of its own edges are skipped.
// The stored bits answer the first question without a walk, so initialize_with_netlist must have
// run on this netlist.
bool RTM_SKIP::is_useless_node(RNL_NODE_P node) const
{
    RTM_ASSERT(m_netlist_valid);
    RTM_ASSERT(node.is_present());
    const int node_id = node.get_id();
    // Nodes created after the component search may have ids past the vector and cannot be asked
    // about until the search runs again.
    RTM_ASSERT(node_id < static_cast<int>(m_node_in_group_with_reg.size()));
    const RNL_NETLIST* view = m_drix_slot_mgr.rnl_netlist();
    if (m_node_in_group_with_reg[static_cast<unsigned int>(node_id)])
        return should_skip_node_no_retimable_edges<RNL_NODE_P, RNL_NETLIST>(node, view);
    if (l_verbose_on_channel())
        RTM_DBG::msg("Found useless non-reg node: %d: %s", node_id, node.get_string_name(view).c_str());
    return true;
}

template <>
bool RTM_SKIP::should_skip_node_no_retimable_edges<RNL_NODE_P, RNL_NETLIST>(RNL_NODE_P node,
                                                                            const RNL_NETLIST* netlist) const
{
    // One kept synchronous fanin or fanout is enough to answer false. A node with no such edges at
    // all answers true. The switches are those of the component search, so both agree on which
    // edges are kept.
    const bool wc_slack_check = l_wc_slack_check_for_dual_graph();
    const RNL_EDGE_RANGE fanins = node.synch_edges(netlist);
    for (RNL_EDGE_ITER it = fanins.first; it != fanins.second; ++it)
        if (!should_skip_edge_helper(*it, wc_slack_check, true, true, false, nullptr, nullptr)) return false;
    const RNL_EDGE_RANGE fanouts = node.fanouts(netlist);
    for (RNL_EDGE_ITER it = fanouts.first; it != fanouts.second; ++it)
        if (!should_skip_edge_helper(*it, wc_slack_check, true, true, false, nullptr, nullptr)) return false;
    if (l_verbose_on_channel())
        RTM_DBG::msg("Found node with no retimable inputs/outputs: %d: %s", node.get_id(),
                     node.get_string_name(netlist).c_str());
    return true;
}

// Checks the stored bits against an independent search for a register from each keeper site. A
// disagreement either way raises an internal error: a marked node with no register found, or an
// unmarked node with one.
void RTM_SKIP::sanity_check_non_registered_components(const RNL_NETLIST* netlist)
{
    RTM_ASSERT(netlist != nullptr);
    const int n = l_num_node_ids(netlist);
    for (int id = 0; id < n; ++id) {
        const RNL_NODE_P node = netlist->find_node(id);
        if (!node.is_present() || !m_drix_slot_mgr.is_node_keeper_site(node)) continue;
        const RNL_NODE_P reg = RTM_RESOLUTION::find_next_register(node, netlist, this, m_drix_slot_mgr, true, nullptr);
        // An id past the vector counts as outside any registered group, so the check does not read
        // beyond the end.
        const bool in_reg_component = static_cast<unsigned int>(id) < m_node_in_group_with_reg.size() &&
                                      m_node_in_group_with_reg[static_cast<unsigned int>(id)];
        if (in_reg_component && !reg.is_present())
            MSG_INTERNAL_ERROR::report_varg("RTM", __FILE__, __LINE__,
                                            "Node (%d) %s is in reg component but none found", id,
                                            node.get_string_name(netlist).c_str());
        if (!in_reg_component && reg.is_present())
            MSG_INTERNAL_ERROR::report_varg(
                "RTM", __FILE__, __LINE__, "Node (%d) %s is in non-reg component but found reg: (%d) %s", id,
                node.get_string_name(netlist).c_str(), reg.get_id(), reg.get_string_name(netlist).c_str());
    }
}

// ---------------------------------------------------------------------------
// Not in the dual graph
// ---------------------------------------------------------------------------

void RTM_SKIP::l_reset_caches()
{
    // The caches are sized by the view's current id range. Emptying them before the resize creates
    // each byte anew, so no old answer is kept. Lookups hold a pointer into these bytes while they
    // decide, so none may run during a reset.
    const size_t n = static_cast<size_t>(l_num_node_ids(m_drix_slot_mgr.rnl_netlist()));
    for (NOT_IN_DUAL_GRAPH_CACHE& cache : m_not_in_dual_graph_cache) {
        cache.m_bytes.clear();
        cache.m_bytes.resize(n);
    }
}

// Drops only the dual-graph answers and fits the caches to the new id range. The register bits of
// the component search stay as they were until initialize_with_netlist runs again.
void RTM_SKIP::netlist_was_updated() { l_reset_caches(); }

// After this, is_useless_node and the skip dump fail their assert until initialize_with_netlist is
// called. The dual-graph caches are not touched here; that call resets them.
void RTM_SKIP::set_netlist_invalid()
{
    m_netlist_valid = false;
    m_vlat = nullptr;
    m_node_in_group_with_reg.resize(0, false);
}

// Decides without the cache. Only keeper sites can be outside the graph; for any other node the
// answer is false.
bool RTM_SKIP::l_decide_not_in_dual_graph(RNL_NODE_P node, DIRECTION dir) const
{
    if (!m_drix_slot_mgr.is_node_keeper_site(node)) return false;
    const int slot_id = m_drix_slot_mgr.get_id_from_keeper_site(node);
    const int edge_id = m_dual_graph->find_edge(slot_id);
    // A slot without an edge is outside the graph whatever the direction, so a true answer for
    // DIR_NONE implies true for forward and backward.
    if (edge_id == -1) return true;
    if (dir == DIR_NONE) return false;
    RTM_ASSERT(dir == DIR_FORWARD || dir == DIR_BACKWARD);
    const RDG_EDGE& edge = m_dual_graph->get_edge(static_cast<unsigned int>(edge_id));
    // Forward looks at the region the edge leads into, backward at the one it comes from. For a
    // slot edge from region 3 to region 5, forward is true when 5 has no outgoing edges, and
    // backward when 3 has no incoming ones: following the edge that way leads nowhere.
    const RDG_NODE_ID rdg_node_id = dir == DIR_FORWARD ? edge.get_dst_node_id() : edge.get_src_node_id();
    RTM_ASSERT(rdg_node_id != RDG_INVALID_NODE_ID);
    const RDG_NODE& region = m_dual_graph->get_node(rdg_node_id);
    return dir == DIR_FORWARD ? region.out_edges_empty() : region.in_edges_empty();
}

bool RTM_SKIP::should_skip_node_not_in_dual_graph(RNL_NODE_P node, DIRECTION dir) const
{
    // With the option off nothing is skipped, not even an absent node, and no dual graph is
    // needed.
    if (!RTM_CFG::RTM_VARIABLE_LATENCY_EXTENDED_CUT_TRANSFERS.m_value) return false;
    if (!node.is_present()) return true;
    RTM_ASSERT(m_dual_graph != nullptr);

    // A node id beyond the cache (created after the last sizing) or an
    // unknown direction is decided without caching.
    KTL_RELAXED_ATOMIC_BASE<unsigned char>* byte = nullptr;
    const NOT_IN_DUAL_GRAPH_CACHE* cache = nullptr;
    const unsigned int d = static_cast<unsigned int>(dir);
    const int node_id = node.get_id();
    // The direction is unsigned here, so a negative value fails the test as well as one above
    // DIR_NONE.
    if (d <= DIR_NONE) {
        NOT_IN_DUAL_GRAPH_CACHE& entry = m_not_in_dual_graph_cache[d];
        if (node_id >= 0 && static_cast<size_t>(node_id) < entry.m_bytes.size()) {
            cache = &entry;
            byte = &entry.m_bytes[static_cast<size_t>(node_id)];
            const unsigned int stored = byte->load();
            // The valid bit tells a stored false from a byte never written. With m_valid_bit 0 and
            // m_value_bit 1, for example, a stored true would be 3, a stored false 1 and an
            // unknown answer 0.
            if ((stored >> entry.m_valid_bit) & 1u) return ((stored >> entry.m_value_bit) & 1u) != 0;
        }
    }
    const bool answer = l_decide_not_in_dual_graph(node, dir);
    // The whole byte is replaced, which loses nothing because each direction has its own array.
    // Threads that miss at the same time work out the same answer from the same graph and store
    // the same byte, so no lock is needed.
    if (byte != nullptr)
        byte->store(static_cast<unsigned char>((1u << cache->m_valid_bit) |
                                               (static_cast<unsigned int>(answer) << cache->m_value_bit)));
    return answer;
}

// An edge is outside the graph if an end is missing, if its source leads nowhere downstream, or if
// its destination has nothing upstream. Each end is asked in the direction that passes along the
// edge, since the region between them is the one that matters.
bool RTM_SKIP::l_ends_not_in_dual_graph(RNL_NODE_P src, RNL_NODE_P dst) const
{
    if (!src.is_present() || !dst.is_present()) return true;
    if (should_skip_node_not_in_dual_graph(src, DIR_FORWARD)) return true;
    return should_skip_node_not_in_dual_graph(dst, DIR_BACKWARD);
}

template <>
bool RTM_SKIP::should_skip_edge_not_in_dual_graph<RNL_EDGE_P>(RNL_EDGE_P edge) const
{
    // Ends are read from the netlist the edge belongs to and wrapped as node handles, so both edge
    // kinds share the same node test and caches.
    if (!edge.is_present()) return true;
    if (edge.is_rtm()) {
        const RTM_NETLIST* rtm = l_rtm_netlist();
        RTM_ASSERT(rtm != nullptr);
        const RTM_EDGE* e = edge.get_rtm_edge();
        return l_ends_not_in_dual_graph(RNL_NODE_P(l_rtm_node(rtm, e->get_src_id())),
                                        RNL_NODE_P(l_rtm_node(rtm, e->get_dst_id())));
    }
    const TDB_NETLIST* tdb = l_tdb_netlist();
    const TDB_EDGE* e = edge.get_tdb_edge();
    return l_ends_not_in_dual_graph(RNL_NODE_P(static_cast<const TDB_NODE*>(e->get_src_node(tdb))),
                                    RNL_NODE_P(static_cast<const TDB_NODE*>(e->get_dst_node(tdb))));
}

template <>
bool RTM_SKIP::should_skip_edge_not_in_dual_graph<const RTM_EDGE*>(const RTM_EDGE* edge) const
{
    // Goes through the view for the netlist, after the view's type check, where the handle version
    // asks the slot manager first.
    if (edge == nullptr) return true;
    const RNL_NETLIST* view = m_drix_slot_mgr.rnl_netlist();
    RTM_ASSERT(view != nullptr);
    view->check_type(edge);
    const RTM_NETLIST* rtm = view->get_rtm_netlist();
    return l_ends_not_in_dual_graph(RNL_NODE_P(l_rtm_node(rtm, edge->get_src_id())),
                                    RNL_NODE_P(l_rtm_node(rtm, edge->get_dst_id())));
}

template <>
bool RTM_SKIP::should_skip_edge_not_in_dual_graph<const TDB_EDGE*>(const TDB_EDGE* edge) const
{
    if (edge == nullptr) return true;
    const RNL_NETLIST* view = m_drix_slot_mgr.rnl_netlist();
    RTM_ASSERT(view != nullptr);
    // On a retiming view the caches and keeper sites are addressed by retiming nodes, so in
    // compare mode the host edge is judged by the ends of its twin.
    if (RTM_CFG::RTM_NETLIST_TEST_COMPARE.m_value && view->is_rtm_based()) {
        const RTM_NETLIST* rtm = view->get_rtm_netlist();
        const RTM_EDGE* twin = RTM_CFG::RTM_NETLIST_EXPAND_TDB_RES.m_value
                                   ? rtm->get_any_edge_for_test<RTM_EDGE, TDB_EDGE>(edge)
                                   : rtm->rtm_edge_from_tdb_edge(edge);
        // Without a twin the edge has no ends in the view's netlist and is treated as skipped,
        // like a null edge.
        if (twin == nullptr) return true;
        return l_ends_not_in_dual_graph(RNL_NODE_P(l_rtm_node(rtm, twin->get_src_id())),
                                        RNL_NODE_P(l_rtm_node(rtm, twin->get_dst_id())));
    }
    view->check_type(edge);
    const TDB_NETLIST* tdb = l_tdb_netlist();
    return l_ends_not_in_dual_graph(RNL_NODE_P(static_cast<const TDB_NODE*>(edge->get_src_node(tdb))),
                                    RNL_NODE_P(static_cast<const TDB_NODE*>(edge->get_dst_node(tdb))));
}

// Asserts that flip-flop placeholder slots still have their place in the dual graph. With the
// extended-cut transfer option off the node test is false for all nodes, so the check then passes
// without looking at the graph.
void RTM_SKIP::sanity_check_depopulation_constraints(const RNL_NETLIST* netlist)
{
    RTM_ASSERT(netlist != nullptr);
    RTM_DBG::msg("Checking Depopulation constraints");
    const int n = l_num_node_ids(netlist);
    for (int id = 0; id < n; ++id) {
        const RNL_NODE_P rnl_node = netlist->find_node(id);
        if (!rnl_node.is_present() || !m_drix_slot_mgr.is_node_keeper_site(rnl_node)) continue;
        const RTM_DRIX_SLOT slot(RTM_DRIX_NODE_TRAIT_KEEPER, rnl_node, m_drix_slot_mgr);
        if (slot.get_type() == RTM_NODE_TYPE_FF && slot.is_drix_placeholder())
            RTM_ASSERT(!should_skip_node_not_in_dual_graph(rnl_node));
    }
    RTM_DBG::msg("Checking Depopulation constraints - SUCCESS!");
}

// ---------------------------------------------------------------------------
// Skip dump
// ---------------------------------------------------------------------------

void RTM_SKIP::dump_skips_to_file(std::string file_name, const RNL_NETLIST* netlist) const
{
    // The register bits must be valid because the node part may call is_useless_node.
    RTM_ASSERT(m_netlist_valid);
    RTM_ASSERT(netlist != nullptr);
    RTM_DBG::msg("dumping %s", file_name.c_str());
    std::ofstream os(file_name, std::ios::out | std::ios::trunc);
    // A file that cannot be opened is only logged; the caller gets no sign of it.
    if (!os) {
        RTM_DBG::msg("Open failed: %s", file_name.c_str());
        return;
    }

    const int num_nodes = l_num_node_ids(netlist);
    for (int id = 0; id < num_nodes; ++id) {
        const RNL_NODE_P node = netlist->find_node(id);
        if (!node.is_present()) continue;
        os << "Node " << id << ": " << node.get_string_name(netlist) << "\n";
        // All node digits are left out without a dual graph, since the last three need one. The
        // node's name is still written.
        if (m_dual_graph == nullptr) continue;
        os << "\tshould skip: ";
        // Five digits follow in order: useless, no retimable edges, then not in the dual graph
        // forward, backward and without direction. A keeper whose slot has no edge ends in 111;
        // one that only lacks incoming edges on its source region ends in 010. The first digit
        // stays 0 when its option is off.
        os << l_digit(RTM_CFG::RTM_SKIP_USELESS_NODES.m_value && is_useless_node(node));
        os << l_digit(should_skip_node_no_retimable_edges<RNL_NODE_P, RNL_NETLIST>(node, netlist));
        os << l_digit(should_skip_node_not_in_dual_graph(node, DIR_FORWARD));
        os << l_digit(should_skip_node_not_in_dual_graph(node, DIR_BACKWARD));
        os << l_digit(should_skip_node_not_in_dual_graph(node, DIR_NONE));
        os << "\n";
    }

    const int num_edges = l_num_edge_ids(netlist);
    for (int id = 0; id < num_edges; ++id) {
        const RNL_EDGE_P edge = l_find_view_edge(netlist, id);
        if (!edge.is_present()) continue;
        const bool non_retimable =
            edge.is_rtm()
                ? is_non_retimable_edge<const RTM_EDGE*, RTM_NETLIST>(edge.get_rtm_edge(), netlist->get_rtm_netlist())
                : is_non_retimable_edge<const TDB_EDGE*, TDB_NETLIST>(edge.get_tdb_edge(), netlist->get_tdb_netlist());
        bool skipped = false;
        // With a dual graph the second digit tells whether the edge lies outside it; before the
        // graph exists it tells whether the building rules would skip the edge. The same digit
        // therefore means different things in dumps made at different stages.
        if (m_dual_graph != nullptr) {
            skipped = should_skip_edge_not_in_dual_graph<RNL_EDGE_P>(edge);
        } else {
            bool is_variable_latency = false, is_deadend = false;
            skipped = should_skip_edge_for_dual_graph_building<RNL_EDGE_P>(edge, &is_variable_latency, &is_deadend);
        }
        // Only edges with at least one digit set are written, so an edge missing from the file is
        // retimable and not skipped. "01" is an edge that could be retimed but is skipped.
        if (!non_retimable && !skipped) continue;
        os << "Edge " << id << ": " << edge.get_src_id() << "," << edge.get_dst_id() << "\n";
        os << "\tshould skip: " << l_digit(non_retimable) << l_digit(skipped) << "\n";
    }
}

// The counter is read for the name and raised after the dump, so the first file ends in _0 and the
// next in _1. It is raised even if the file could not be opened.
void RTM_SKIP::dump_skips_for_dual_graph_build() const
{
    char name[96];
    std::snprintf(name, sizeof name, "rtm_retime_skip_data_during_dual_graph_build_%d.echo", s_skip_dump_count.load());
    dump_skips_to_file(name, m_drix_slot_mgr.rnl_netlist());
    ++s_skip_dump_count;
}
