/*
 * Classifies netlist edges through the skip rules as kept, variable latency or neither, and from
 * that decides which nodes cut variable-latency transfers. The constructor does all the work in
 * one of two modes. The plain mode tests keeper sites one at a time. The extended mode starts at
 * nodes where kept and variable-latency edges meet, drops edges that lead to no keeper, and walks
 * along the remaining ones to a register slot. Parallel passes mark flag arrays indexed by id, and
 * a final serial step moves the marks into the hash sets that the queries and dumps read.
 */
#include "rtm/hold/rtm_variable_latency.h"

#include <cstdint>
#include <memory>
#include <string>

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/partitioner.h>
#include <oneapi/tbb/task_group.h>

#include "host/cdb/cdb_atom.h"
#include "host/msg/msg.h"
#include "ktl_relaxed_atomic.h"
#include "rtm/config/rtm_assert.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_dbg.h"
#include "rtm/config/rtm_file_init.h"
#include "rtm/config/rtm_misc.h"
#include "rtm/config/rtm_profile_bin.h"
#include "rtm/config/rtm_stats.h"
#include "rtm/delay/rtm_corner_mgr.h"
#include "rtm/dual_graph/rtm_skip.h"
#include "rtm/netlist/rtm_drix_slot.h"
#include "rtm/netlist/rtm_netlist.h"

RTM_FILE_INIT();

namespace {

using FLAGS = std::vector<KTL_RELAXED_ATOMIC_BOOL>;

// Only the search that fills the false-path source and destination lists stops at these edges. The
// dead-end walk crosses them on purpose.
constexpr unsigned int l_cut_or_scc = TDB_EDGE_FLAG_CUT | TDB_EDGE_FLAG_SCC;
constexpr unsigned int l_inner_bin_level = 0x7FFFFEFFu;
// Read as an int this is -2147483647, so adding it to a sum would lower the sum and pass a budget
// test. find_slot therefore compares against it before adding.
constexpr int l_illegal_delay = static_cast<int>(0x80000001u);

bool l_level2() { return MSG_D::debug_messages_enabled("RTM", 2); }
bool l_verbose() { return RTM_CFG::RTM_VARIABLE_LATENCY_VERBOSE.m_value; }
bool l_verbose2() { return l_verbose() && l_level2(); }
bool l_extra_verbose() { return RTM_CFG::RTM_VARIABLE_LATENCY_EXTRA_VERBOSE.m_value; }
bool l_extra_verbose2() { return l_extra_verbose() && l_level2(); }
char l_yn(bool b) { return b ? 'Y' : 'N'; }
const char* l_dir_word(RTM_VARIABLE_LATENCY::DIRECTION dir)
{
    return dir == RTM_VARIABLE_LATENCY::DIR_FORWARD ? "forward" : "backward";
}

// An absent handle belongs to no set, and it is turned away before its id is read.
bool l_has_node(const KTL_HASH_SET_LITE<int>& set, RNL_NODE_P node)
{
    if (!node.is_present() || set.size() == 0) return false;
    return set.exists(node.get_id());
}

// Node-id and edge-id counts of the view.
int l_num_nodes(const RNL_NETLIST* view)
{
    // The count serves as the bound of id loops and as the size of arrays indexed by id. A host
    // view without a netlist gives 0, so those loops do nothing.
    if (view->is_rtm_based()) return view->get_rtm_netlist()->get_num_nodes();
    return view->get_tdb_netlist() == nullptr ? 0 : view->get_tdb_netlist()->get_node_count();
}
int l_num_edges(const RNL_NETLIST* view)
{
    if (view->is_rtm_based()) return view->get_rtm_netlist()->get_num_edges();
    return view->get_tdb_netlist() == nullptr ? 0 : view->get_tdb_netlist()->get_edge_count();
}

// The absent handle of the node's kind.
RNL_NODE_P l_none_like(RNL_NODE_P node)
{
    // Searches return this on failure, so a caller working on retiming nodes gets back a null
    // retiming handle and not a default-built one.
    return node.is_rtm() ? RNL_NODE_P(static_cast<const RTM_NODE*>(nullptr)) : RNL_NODE_P();
}

// The host node behind a view node: itself, or the host node of a host-backed
// retiming node; null otherwise.
const TDB_NODE* l_host_node(RNL_NODE_P node)
{
    if (!node.is_present()) return nullptr;
    if (!node.is_rtm()) return node.get_tdb_node();
    return node.get_rtm_node()->get_tdb_node();
}

// A retiming node with no host node behind it is not a keeper by this test, whatever its own type.
bool l_is_host_keeper(RNL_NODE_P node)
{
    const TDB_NODE* host = l_host_node(node);
    return host != nullptr && (host->get_flags() & TDB_NODE_KEEPER_MASK) != 0;
}

bool l_is_cut_or_scc(RNL_EDGE_P edge) { return (edge.get_flags() & l_cut_or_scc) != 0; }

// The edges of a node on one side: fanouts forward, synchronous inputs
// backward.
RNL_EDGE_RANGE l_side_edges(RNL_NODE_P node, RTM_VARIABLE_LATENCY::DIRECTION dir, const RNL_NETLIST* view)
{
    return dir == RTM_VARIABLE_LATENCY::DIR_FORWARD ? node.fanouts(view) : node.synch_edges(view);
}

// The end of the edge in the direction.
RNL_NODE_P l_next_node(RNL_EDGE_P edge, RTM_VARIABLE_LATENCY::DIRECTION dir, const RNL_NETLIST* view)
{
    return dir == RTM_VARIABLE_LATENCY::DIR_FORWARD ? edge.get_dst_node(view) : edge.get_src_node(view);
}

std::string l_name(RNL_NODE_P node, const RNL_NETLIST* view)
{
    return node.is_present() ? node.get_string_name(view) : std::string("<null>");
}

// Counts 0 to 3 map to 25 to 28 and anything larger shares 29: a count of 2 gives 27, a count of 7
// gives 29. A slot that was found has a count of at least 1, so counter 25 is left to the nodes
// whose search failed.
int l_slot_count_to_stats_index(unsigned int count) { return count >= 4 ? 29 : 25 + static_cast<int>(count); }

// Returns once the body has run for each id from 0 to n - 1. Bodies for different ids run at the
// same time and in no fixed order, so a body may write only data of its own id or atomics. The
// grain of 1 lets the partitioner split down to single ids.
template <class BODY>
void l_parallel_for(int n, const BODY& body)
{
    tbb::task_group_context context;
    tbb::parallel_for(
        tbb::blocked_range<int>(0, n, 1),
        [&](const tbb::blocked_range<int>& range) {
            for (int id = range.begin(); id != range.end(); ++id) body(id);
        },
        tbb::auto_partitioner(), context);
}

}  // namespace

// ---------------------------------------------------------------------------
// Construction and queries
// ---------------------------------------------------------------------------

RTM_VARIABLE_LATENCY::RTM_VARIABLE_LATENCY(const RTM_SKIP& skip, const RTM_DRIX_SLOT_MGR& slot_mgr,
                                           const RTM_CORNER_MGR* corner_mgr)
    : m_skip(&skip),
      m_slot_mgr(&slot_mgr),
      m_corner_mgr(corner_mgr)
{
    // The skip rules and the slot manager are held by address, so both must outlive this object.
    // The corner manager may be null; the extended mode then falls back to the current corner.
    RTM_PROFILE_BIN bin("rtm_variable_latency_constructor");
    if (RTM_CFG::RTM_VARIABLE_LATENCY_EXTENDED_CUT_TRANSFERS.m_value)
        initialize_extended_cut_transfer();
    else
        initialize_cut_transfer();
}

// The set holds ids of the view's nodes, so the handle must come from the same view. In the plain
// mode nothing fills the set and the answer is false.
bool RTM_VARIABLE_LATENCY::is_input_vlat_extended_cut(RNL_NODE_P node) const
{
    return l_has_node(m_input_extended_cut_nodes, node);
}

bool RTM_VARIABLE_LATENCY::is_output_vlat_extended_cut(RNL_NODE_P node) const
{
    return l_has_node(m_output_extended_cut_nodes, node);
}

// The set behind this query holds the variable-latency edges found to be dead ends, not the edges
// next to the chosen slots.
bool RTM_VARIABLE_LATENCY::is_vlat_extended_cut_edge(RNL_EDGE_P edge) const
{
    if (!edge.is_present() || m_extended_cut_edges.size() == 0) return false;
    return m_extended_cut_edges.exists(edge.get_id());
}

const RNL_NETLIST* RTM_VARIABLE_LATENCY::l_view() const
{
    const RNL_NETLIST* view = m_slot_mgr->rnl_netlist();
    RTM_ASSERT(view != nullptr);
    return view;
}

// The sets are keyed by view ids, so on a retiming view a host node has to be replaced by its
// retiming node before a lookup. This happens only under the test-compare option; otherwise the
// host node must already be of the view's type, which check_type is there to verify.
RNL_NODE_P RTM_VARIABLE_LATENCY::l_view_node(const TDB_NODE* node) const
{
    const RNL_NETLIST* view = l_view();
    if (RTM_CFG::RTM_NETLIST_TEST_COMPARE.m_value && view->is_rtm_based()) {
        const RTM_NETLIST* rtm = view->get_rtm_netlist();
        if (RTM_CFG::RTM_NETLIST_EXPAND_TDB_RES.m_value)
            return RNL_NODE_P(static_cast<const RTM_NODE*>(rtm->get_any_node_for_test<RTM_NODE, TDB_NODE>(node)));
        // A host node without a retiming counterpart falls through to the type check below, while
        // the expanding branch above returns whatever its lookup gives, null included.
        if (const RTM_NODE* mapped = rtm->rtm_node_from_tdb_node(node)) return RNL_NODE_P(mapped);
    }
    view->check_type(node);
    return RNL_NODE_P(node);
}

RNL_NODE_P RTM_VARIABLE_LATENCY::l_view_node(const RTM_NODE* node) const
{
    l_view()->check_type(node);
    return RNL_NODE_P(node);
}

// Null is answered here because the conversion to a view node would pass it on to the type check
// or the mapping.
template <class NODE>
bool RTM_VARIABLE_LATENCY::is_input_vlat_extended_cut(const NODE* node) const
{
    if (node == nullptr) return false;
    return is_input_vlat_extended_cut(l_view_node(node));
}

template <class NODE>
bool RTM_VARIABLE_LATENCY::is_output_vlat_extended_cut(const NODE* node) const
{
    if (node == nullptr) return false;
    return is_output_vlat_extended_cut(l_view_node(node));
}

// The template bodies live in this source file, so other translation units can link only against
// the types instantiated here. A further node type needs its own two lines.
template bool RTM_VARIABLE_LATENCY::is_input_vlat_extended_cut<TDB_NODE>(const TDB_NODE* node) const;
template bool RTM_VARIABLE_LATENCY::is_input_vlat_extended_cut<RTM_NODE>(const RTM_NODE* node) const;
template bool RTM_VARIABLE_LATENCY::is_output_vlat_extended_cut<TDB_NODE>(const TDB_NODE* node) const;
template bool RTM_VARIABLE_LATENCY::is_output_vlat_extended_cut<RTM_NODE>(const RTM_NODE* node) const;

// ---------------------------------------------------------------------------
// Node classification and the plain mode
// ---------------------------------------------------------------------------

void RTM_VARIABLE_LATENCY::l_classify_edge(RNL_EDGE_P edge, bool& kept, bool& vlat) const
{
    // There are three outcomes: kept, skipped for variable latency, or skipped for another reason,
    // which leaves both results false. They are never both true, so callers must not take "not
    // kept" to mean variable latency.
    bool is_vlat = false;
    const bool skipped = m_skip->should_skip_edge_helper(edge, true, true, false, false, &is_vlat, nullptr);
    kept = !skipped;
    vlat = skipped && is_vlat;
}

// Each result says that at least one edge on that side is of the kind, so kept and
// variable-latency can both be true for one side. Inputs and fanouts are judged apart, and a side
// without edges leaves both of its results false.
void RTM_VARIABLE_LATENCY::is_node_vlat(RNL_NODE_P node, bool& non_skip_in, bool& non_skip_out, bool& vlat_in,
                                        bool& vlat_out) const
{
    const RNL_NETLIST* view = l_view();
    non_skip_in = vlat_in = false;
    const RNL_EDGE_RANGE in = node.synch_edges(view);
    for (RNL_EDGE_ITER it = in.first; it != in.second; ++it) {
        bool kept = false, vlat = false;
        l_classify_edge(*it, kept, vlat);
        non_skip_in = non_skip_in || kept;
        vlat_in = vlat_in || vlat;
    }
    non_skip_out = vlat_out = false;
    const RNL_EDGE_RANGE out = node.fanouts(view);
    for (RNL_EDGE_ITER it = out.first; it != out.second; ++it) {
        bool kept = false, vlat = false;
        l_classify_edge(*it, kept, vlat);
        non_skip_out = non_skip_out || kept;
        vlat_out = vlat_out || vlat;
    }
}

// A keeper site becomes a cut node unless it has both a kept input and a kept fanout. A site with
// a kept input and only skipped fanouts is a cut; so is one with kept fanouts but no kept input.
// Edges skipped for other reasons count the same as variable-latency ones here, since only the
// kept result is used.
void RTM_VARIABLE_LATENCY::initialize_cut_transfer()
{
    RTM_PROFILE_BIN bin("initialize_cut_transfer");
    m_cut_nodes.clear();
    const RNL_NETLIST* view = l_view();
    const int num_nodes = l_num_nodes(view);
    for (int id = 0; id < num_nodes; ++id) {
        const RNL_NODE_P node = view->find_node(id);
        if (!node.is_present() || !m_slot_mgr->is_node_keeper_site(node)) continue;
        // A site without fanouts leaves this true and so counts as having all of them skipped. The
        // loop stops at the first kept fanout, which settles the question.
        bool all_fanouts_skipped = true;
        const RNL_EDGE_RANGE out = node.fanouts(view);
        for (RNL_EDGE_ITER it = out.first; it != out.second && all_fanouts_skipped; ++it) {
            bool kept = false, vlat = false;
            l_classify_edge(*it, kept, vlat);
            all_fanouts_skipped = !kept;
        }
        bool cut = true;
        const RNL_EDGE_RANGE in = node.synch_edges(view);
        for (RNL_EDGE_ITER it = in.first; it != in.second; ++it) {
            bool kept = false, vlat = false;
            l_classify_edge(*it, kept, vlat);
            // One kept input is enough to make the answer depend on the fanouts, so the remaining
            // inputs need no look. With no kept input the initial true stands.
            if (kept) {
                cut = all_fanouts_skipped;
                break;
            }
        }
        if (!cut) continue;
        // The key is the slot manager's keeper-site id and not the view's node id, so a lookup in
        // this set needs the same conversion.
        m_cut_nodes.insert(m_slot_mgr->get_id_from_keeper_site(node));
        if (l_verbose2()) RTM_DBG::msg("Identified reg %s as vlat cut node", node.get_string_name(view).c_str());
    }
}

// Depth-first search along kept edges for the first register or latch in the given direction. The
// node itself is the answer if it is one, an absent node comes back as it is, and a search without
// result gives the absent handle of the node's kind. With several registers in reach, the edge
// order decides which one is returned.
RNL_NODE_P RTM_VARIABLE_LATENCY::find_register_to_copy(RNL_NODE_P node, DIRECTION dir)
{
    if (!node.is_present()) return node;
    if (node.is_reg_or_latch()) return node;
    const RNL_NETLIST* view = l_view();
    KTL_HASH_SET_LITE<int> visited;
    visited.insert(node.get_id());
    std::vector<RNL_EDGE_RANGE> stack{l_side_edges(node, dir, view)};
    while (!stack.empty()) {
        RNL_EDGE_RANGE& top = stack.back();
        if (top.first == top.second) {
            stack.pop_back();
            continue;
        }
        // The iterator is advanced before anything is pushed, because a push can reallocate the
        // stack and leave the reference to the top frame dangling.
        const RNL_EDGE_P edge = *top.first;
        ++top.first;
        bool kept = false, vlat = false;
        l_classify_edge(edge, kept, vlat);
        if (!kept) continue;
        const RNL_NODE_P next = l_next_node(edge, dir, view);
        if (!next.is_present()) continue;
        if (next.is_reg_or_latch()) return next;
        if (!visited.insert(next.get_id()).second) continue;
        stack.push_back(l_side_edges(next, dir, view));
    }
    return l_none_like(node);
}

// Walks backward over variable-latency edges only, the opposite choice to find_register_to_copy,
// which follows kept ones. It returns the first clock source met, possibly the node itself, or the
// absent handle. A node without a host node cannot be recognised as a clock source but is still
// walked through.
RNL_NODE_P RTM_VARIABLE_LATENCY::find_if_driven_by_clock(RNL_NODE_P node) const
{
    auto is_clock_source = [](RNL_NODE_P n) {
        const TDB_NODE* host = l_host_node(n);
        return host != nullptr && sta_is_clock_source_thread_safe(host);
    };
    if (!node.is_present()) return node;
    // The clock test comes before the register test, so a register that is itself a clock source
    // is returned, while other registers end the search. The loop below keeps the same order for
    // each source it reaches.
    if (is_clock_source(node)) return node;
    if (node.is_reg_or_latch()) return l_none_like(node);
    const RNL_NETLIST* view = l_view();
    KTL_HASH_SET_LITE<int> visited;
    visited.insert(node.get_id());
    std::vector<RNL_EDGE_RANGE> stack{node.synch_edges(view)};
    while (!stack.empty()) {
        RNL_EDGE_RANGE& top = stack.back();
        if (top.first == top.second) {
            stack.pop_back();
            continue;
        }
        const RNL_EDGE_P edge = *top.first;
        ++top.first;
        bool kept = false, vlat = false;
        l_classify_edge(edge, kept, vlat);
        // An edge handle can be classed as variable latency without having an edge behind it,
        // hence the separate presence test before its source is asked for.
        if (!vlat || !edge.is_present()) continue;
        const RNL_NODE_P src = edge.get_src_node(view);
        if (!src.is_present()) continue;
        if (is_clock_source(src)) return src;
        if (src.is_reg_or_latch() || !visited.insert(src.get_id()).second) continue;
        stack.push_back(src.synch_edges(view));
    }
    return l_none_like(node);
}

// ---------------------------------------------------------------------------
// Dead ends and latency-insensitive false paths
// ---------------------------------------------------------------------------

void RTM_VARIABLE_LATENCY::LATENCY_INSENSITIVE_FALSE_PATH_NODE_CALLBACK::callback_on_valid_slack(
    const STA_SLACK_CALCULATOR_HELPER& helper)
{
    // Gathers the source clocks of the slacks at one node. The set belongs to get_src_node_info,
    // which stores it next to the node id for the later pair checks.
    m_clocks->insert(helper.get_src_clock_id());
}

// No slack is filtered out here, so the clock set is not narrowed by slack value.
bool RTM_VARIABLE_LATENCY::LATENCY_INSENSITIVE_FALSE_PATH_NODE_CALLBACK::is_valid_slack(
    const STA_SLACK_CALCULATOR_HELPER&) const
{
    return true;
}

void RTM_VARIABLE_LATENCY::LATENCY_INSENSITIVE_FALSE_PATH_EDGE_CALLBACK::callback_on_valid_slack(
    const STA_SLACK_CALCULATOR_HELPER& helper)
{
    // The result is sticky: one matching slack is enough, and later ones cannot take it back. The
    // simple form asks whether the slack is such a false path at all; the other form asks it for
    // one source node and its clocks. An edge without slacks leaves the result as constructed.
    if (m_result) return;
    if (m_simple)
        m_result = helper.is_latency_insensitive_false_path();
    else
        m_result = helper.is_src_node_latency_insensitive_false_path(m_src_node_id, *m_clocks);
}

bool RTM_VARIABLE_LATENCY::LATENCY_INSENSITIVE_FALSE_PATH_EDGE_CALLBACK::is_valid_slack(
    const STA_SLACK_CALCULATOR_HELPER&) const
{
    return true;
}

// Tests each variable-latency edge on one side of the node and records the ids of those that reach
// no keeper. Ids are added to the caller's set without clearing it, so one set can gather both
// directions. Kept edges and edges skipped for other reasons play no part.
void RTM_VARIABLE_LATENCY::find_deadend_edges(RNL_NODE_P node, DIRECTION dir, KTL_HASH_SET_LITE<int>& deadend_edges,
                                              bool& all_deadends, bool& non_retimable,
                                              const STA_SLACK_CALCULATOR* slack_calc) const
{
    const RNL_NETLIST* view = l_view();
    if (l_extra_verbose())
        RTM_DBG::msg("vlat_find_deadend_edges: node %d:%s %s", node.get_id(), node.get_string_name(view).c_str(),
                     l_dir_word(dir));
    // Starts true and is only ever cleared, so a side without variable-latency edges would also
    // report true; callers ask only where such an edge exists. non_retimable is not reset here and
    // must come in as false.
    all_deadends = true;
    SRC_VEC src_vec;
    DST_VEC dst_vec;
    KTL_HASH_SET_LITE<int> visited;
    bool lists_prepared = false;
    const RNL_EDGE_RANGE edges = l_side_edges(node, dir, view);
    for (RNL_EDGE_ITER it = edges.first; it != edges.second; ++it) {
        const RNL_EDGE_P edge = *it;
        bool kept = false, vlat = false;
        l_classify_edge(edge, kept, vlat);
        if (!vlat) continue;
        // A retiming handle without an edge counts as variable latency but
        // has no id to record and no region to search: not a dead end.
        if (!edge.is_present()) {
            all_deadends = false;
            continue;
        }
        bool false_path_check = slack_calc != nullptr && RTM_CFG::RTM_SUPPORT_LATENCY_INSENSITIVE_FALSE_PATH.m_value;
        if (false_path_check) {
            // A cheap filter on the edge itself: if none of its slacks is a latency-insensitive
            // false path, the pairwise check is dropped for this edge and reaching a keeper is
            // enough to make it live. Without a host edge there is nothing to ask, and the check
            // stays on.
            if (const TDB_EDGE* host_edge = edge.get_tdb_edge(view)) {
                LATENCY_INSENSITIVE_FALSE_PATH_EDGE_CALLBACK simple(-1, nullptr, true);
                slack_calc->iterate_over_edge_slacks(simple, host_edge);
                if (!simple.result()) false_path_check = false;
            }
        }
        // The lists for the near side are gathered at the first edge that needs them, since this
        // may mean walking the logic on the node's other side. The keeper check then fills and
        // clears only the far side.
        if (false_path_check && !lists_prepared) {
            populate_src_or_dst_vec_for_lifp_check(node, edge, dir, src_vec, dst_vec, slack_calc);
            lists_prepared = true;
        }
        // Each edge needs its own answer. If two edges enter the same gate and that gate reaches a
        // register, a leftover visited set would stop the second edge at the gate and make it look
        // dead.
        visited.clear();
        bool edge_non_retimable = false;
        const bool connected = check_if_connected_to_keeper(edge, dir, edge_non_retimable, visited, false_path_check,
                                                            src_vec, dst_vec, slack_calc);
        // An unconnected edge whose region holds a non-retimable atom counts as live unless the
        // option allows dead ends through such atoms.
        if (!connected && (!edge_non_retimable || RTM_CFG::RTM_ALLOW_DEADEND_THROUGH_NON_RETIMABLE_NODES.m_value))
            deadend_edges.insert(edge.get_id());
        else
            all_deadends = false;
        if (edge_non_retimable) non_retimable = true;
    }
}

// Returns true as soon as one path from the edge arrives at a timing node, and false once the
// region is exhausted. With the false-path check on, an arrival covered entirely by
// latency-insensitive false paths does not count and the walk goes on. visited must be empty on
// entry, and the far-side list must be empty too when the check is on.
bool RTM_VARIABLE_LATENCY::check_if_connected_to_keeper(RNL_EDGE_P edge, DIRECTION dir, bool& non_retimable,
                                                        KTL_HASH_SET_LITE<int>& visited, bool false_path_check,
                                                        SRC_VEC& src_vec, DST_VEC& dst_vec,
                                                        const STA_SLACK_CALCULATOR* slack_calc) const
{
    const RNL_NETLIST* view = l_view();
    const bool lifp =
        RTM_CFG::RTM_SUPPORT_LATENCY_INSENSITIVE_FALSE_PATH.m_value && slack_calc != nullptr && false_path_check;
    // Depth-first over the region, one frame per non-timing node entered,
    // in the order a recursive walk takes.
    std::vector<RNL_EDGE_RANGE> stack;
    enum STEP
    {
        NOT_CONNECTED,
        CONNECTED,
        ENTERED,
    };
    auto step = [&](RNL_EDGE_P e) -> STEP {
        const RNL_NODE_P next = l_next_node(e, dir, view);
        if (!next.is_present()) return NOT_CONNECTED;
        if (l_extra_verbose2())
            RTM_DBG::msg("find deadend: rnl_node: %s, rnl_edge: %s -> %s", next.get_string_name(view).c_str(),
                         l_name(e.get_src_node(view), view).c_str(), l_name(e.get_dst_node(view), view).c_str());
        // The atom only raises the flag and does not stop the walk; the caller decides what it
        // means. The test comes before the timing-node test, so a keeper that cannot be retimed
        // raises it too. Because the walk ends at the first connection, the flag covers only nodes
        // met up to then.
        if (const CDB_ATOM_NODE* atom = view->get_atom_from_node(next)) {
            if (!rtm_atom_is_retimable(atom)) {
                if (l_extra_verbose2())
                    RTM_DBG::msg("find deadend: hit non-retimable atom %s", atom->get_string_hpath().c_str());
                non_retimable = true;
            }
        }
        (void)treat_exception_edge_as_leading_to_const_node(e);
        if (rtm_is_timing_node(next, view)) {
            // The far end of the path is known only on arrival: forward it is the host edge into
            // the keeper, backward it is the keeper with its source clocks. The near end was
            // prepared by the caller.
            if (lifp) {
                if (dir == DIR_FORWARD) {
                    if (const TDB_EDGE* host_edge = e.get_tdb_edge(view)) dst_vec.push_back(host_edge);
                } else {
                    get_src_node_info(l_host_node(next), src_vec, slack_calc);
                }
                // If either end is missing there is no pair to test, and the keeper counts as
                // connected. Testing with an empty list would instead report a false path, since
                // no pair could disprove it.
                if (!src_vec.empty() && !dst_vec.empty()) {
                    if (!((dir == DIR_FORWARD && dst_vec.size() == 1) || (dir == DIR_BACKWARD && src_vec.size() == 1)))
                        MSG_INTERNAL_ERROR::report("((dir == DIR_FORWARD) && (dst_vec.size() == 1)) || ((dir == "
                                                   "DIR_BACKWARD) && (src_vec.size() == 1))",
                                                   "RTM", __FILE__, __LINE__);
                    // The far-side list is emptied after the test so that the next arrival is
                    // judged alone, which the size check above relies on. A false path here
                    // returns NOT_CONNECTED, so other arrivals can still prove the edge live.
                    const bool is_false_path = check_latency_insensitive_false_path(src_vec, dst_vec, slack_calc);
                    if (dir == DIR_FORWARD)
                        dst_vec.clear();
                    else
                        src_vec.clear();
                    return is_false_path ? NOT_CONNECTED : CONNECTED;
                }
            }
            return CONNECTED;
        }
        // Timing nodes never get into visited, so a keeper reached through two edges is tested for
        // each of them, which matters because the forward check is made per edge. For other nodes
        // a second visit brings nothing new: their first visit is finished or still on the stack.
        if (!visited.insert(next.get_id()).second) return NOT_CONNECTED;
        stack.push_back(l_side_edges(next, dir, view));
        return ENTERED;
    };
    // The starting edge is stepped on its own because it may settle the answer at once; the stack
    // is empty until a step enters a node.
    if (!edge.is_present()) return false;
    const STEP first = step(edge);
    if (first != ENTERED) return first == CONNECTED;
    while (!stack.empty()) {
        RNL_EDGE_RANGE& top = stack.back();
        if (top.first == top.second) {
            stack.pop_back();
            continue;
        }
        const RNL_EDGE_P e = *top.first;
        ++top.first;
        // An edge cut for timing (or inside a combinational loop) still
        // carries the signal: logic reaching a keeper only through it is
        // live, and a region that feeds it keeps its registers.
        if (!e.is_present()) continue;
        if (step(e) == CONNECTED) return true;
    }
    return false;
}

// The dead-end walk calls this for each edge whose far node is present, so that walk needs
// RTM_PIPELINE_FP_IN_SHC to be on. The answer is false for each edge, and no edge ends the walk on
// account of an exception.
bool RTM_VARIABLE_LATENCY::treat_exception_edge_as_leading_to_const_node(RNL_EDGE_P) const
{
    if (!RTM_CFG::RTM_PIPELINE_FP_IN_SHC.m_value)
        MSG_INTERNAL_ERROR::report("RTM_CFG::RTM_PIPELINE_FP_IN_SHC", "RTM", __FILE__, __LINE__);
    return false;
}

// Prepares the near end for the false-path test: the sources when searching forward, the
// destination edges when searching backward. A keeper node is that end itself; for any other node
// the keepers are collected on the side opposite to the search.
void RTM_VARIABLE_LATENCY::populate_src_or_dst_vec_for_lifp_check(RNL_NODE_P node, RNL_EDGE_P edge, DIRECTION dir,
                                                                  SRC_VEC& src_vec, DST_VEC& dst_vec,
                                                                  const STA_SLACK_CALCULATOR* slack_calc) const
{
    const RNL_NETLIST* view = l_view();
    if (l_is_host_keeper(node)) {
        if (dir == DIR_FORWARD) {
            get_src_node_info(l_host_node(node), src_vec, slack_calc);
        } else {
            dst_vec.clear();
            if (const TDB_EDGE* host_edge = edge.get_tdb_edge(view)) dst_vec.push_back(host_edge);
        }
        return;
    }
    // visited is shared by all starting edges because a union is wanted here, unlike in
    // find_deadend_edges, where each edge needs a separate answer. Logic shared by several inputs
    // is walked once.
    KTL_HASH_SET_LITE<int> visited;
    const DIRECTION walk = dir == DIR_FORWARD ? DIR_BACKWARD : DIR_FORWARD;
    const RNL_EDGE_RANGE edges = dir == DIR_FORWARD ? node.synch_edges(view) : node.fanouts(view);
    for (RNL_EDGE_ITER it = edges.first; it != edges.second; ++it) {
        const RNL_EDGE_P e = *it;
        if (!e.is_present() || l_is_cut_or_scc(e)) continue;
        find_all_src_or_dst_keepers(e, walk, src_vec, dst_vec, visited, slack_calc);
    }
}

// Collects the keepers that bound the logic behind the edge, going through kept and skipped edges
// alike and stopping only at cut or loop edges. Walking backward appends to src_vec, walking
// forward to dst_vec; neither is cleared. The starting edge is not tested for the cut flags here,
// so the caller filters it.
void RTM_VARIABLE_LATENCY::find_all_src_or_dst_keepers(RNL_EDGE_P edge, DIRECTION dir, SRC_VEC& src_vec,
                                                       DST_VEC& dst_vec, KTL_HASH_SET_LITE<int>& visited,
                                                       const STA_SLACK_CALCULATOR* slack_calc) const
{
    const RNL_NETLIST* view = l_view();
    const DIRECTION walk_dir = dir == DIR_BACKWARD ? DIR_BACKWARD : DIR_FORWARD;
    std::vector<RNL_EDGE_RANGE> stack;
    auto visit = [&](RNL_EDGE_P e) {
        const RNL_NODE_P reached = l_next_node(e, walk_dir, view);
        if (l_extra_verbose2())
            RTM_DBG::msg("find deadend reverse traversal: rnl_node: %s, rnl_edge: %s -> %s",
                         l_name(reached, view).c_str(), l_name(e.get_src_node(view), view).c_str(),
                         l_name(e.get_dst_node(view), view).c_str());
        // Marking comes before the keeper test, so a keeper is recorded at its first arrival only.
        // Keepers are not pushed, which keeps the walk within one stage of logic.
        if (!reached.is_present() || !visited.insert(reached.get_id()).second) return;
        if (l_is_host_keeper(reached)) {
            if (walk_dir == DIR_BACKWARD) {
                get_src_node_info(l_host_node(reached), src_vec, slack_calc);
            } else if (const TDB_EDGE* host_edge = e.get_tdb_edge(view)) {
                dst_vec.push_back(host_edge);
            }
            return;
        }
        stack.push_back(l_side_edges(reached, walk_dir, view));
    };
    if (!edge.is_present()) return;
    visit(edge);
    while (!stack.empty()) {
        RNL_EDGE_RANGE& top = stack.back();
        if (top.first == top.second) {
            stack.pop_back();
            continue;
        }
        const RNL_EDGE_P e = *top.first;
        ++top.first;
        if (!e.is_present() || l_is_cut_or_scc(e)) continue;
        visit(e);
    }
}

// Appends one entry per call: the node's id and the source clocks of its slacks. The entry is
// added even when no clock was found, and without a slack calculator the clock set is empty. A
// null node is reported as an internal error.
void RTM_VARIABLE_LATENCY::get_src_node_info(const TDB_NODE* tdb_node, SRC_VEC& src_vec,
                                             const STA_SLACK_CALCULATOR* slack_calc) const
{
    if (tdb_node == nullptr) MSG_INTERNAL_ERROR::report("tdb_node != nullptr", "RTM", __FILE__, __LINE__);
    std::unordered_set<int> clocks;
    if (slack_calc != nullptr) {
        LATENCY_INSENSITIVE_FALSE_PATH_NODE_CALLBACK callback(&clocks);
        slack_calc->iterate_over_node_slacks(callback, tdb_node, false, true);
    }
    src_vec.emplace_back(tdb_node->get_id(), std::move(clocks));
}

// True only if each pairing of a destination edge with a source is a latency-insensitive false
// path; the first pair that is not ends the test. With 2 sources and 1 destination edge, both
// sources must pass. Empty lists give true, so the caller tests for them first.
bool RTM_VARIABLE_LATENCY::check_latency_insensitive_false_path(const SRC_VEC& src_vec, const DST_VEC& dst_vec,
                                                                const STA_SLACK_CALCULATOR* slack_calc) const
{
    if (slack_calc == nullptr) MSG_INTERNAL_ERROR::report("slack_calc != nullptr", "RTM", __FILE__, __LINE__);
    const TDB_NETLIST* tdb = l_view()->get_tdb_netlist();
    auto host_name = [tdb](const TDB_NODE* n) {
        std::string name = "<null>";
        if (n != nullptr) n->get_string_name(tdb != nullptr ? tdb : n->get_netlist(), name);
        return name;
    };
    for (const TDB_EDGE* dst_edge : dst_vec) {
        for (const auto& src : src_vec) {
            if (l_extra_verbose2())
                RTM_DBG::msg("find deadend: checking latency insensitive false path: callback on edge %s -> %s, "
                             "src_node_id=%d, clk_id_set_size=%lu",
                             host_name(dst_edge->get_src_node()).c_str(), host_name(dst_edge->get_dst_node()).c_str(),
                             src.first, static_cast<unsigned long>(src.second.size()));
            const std::unordered_set<int> clocks = src.second;
            LATENCY_INSENSITIVE_FALSE_PATH_EDGE_CALLBACK callback(src.first, &clocks, false);
            slack_calc->iterate_over_edge_slacks(callback, dst_edge);
            if (!callback.result()) {
                if (l_extra_verbose2()) RTM_DBG::msg("find deadend: not latency insensitive false path.");
                return false;
            }
        }
    }
    if (l_extra_verbose2()) RTM_DBG::msg("find deadend: found latency insensitive false path, pretend to be deadend.");
    return true;
}

// ---------------------------------------------------------------------------
// Extended cuts
// ---------------------------------------------------------------------------

bool RTM_VARIABLE_LATENCY::find_extended_cut_slots(RNL_NODE_P node, DIRECTION dir, std::vector<RNL_NODE_P>& slots,
                                                   std::vector<unsigned int>& num_slots,
                                                   std::vector<RNL_NODE_P>& traversed,
                                                   const KTL_HASH_SET_LITE<int>& deadend_edges) const
{
    const RNL_NETLIST* view = l_view();
    const char* word = l_dir_word(dir);
    if (l_extra_verbose())
        RTM_DBG::msg("vlat_extended_cut: node %d:%s %s", node.get_id(), node.get_string_name(view).c_str(), word);
    // The start node counts as traversed as well, so once its slots are found the degenerate pass
    // leaves it alone. It is pushed once per direction, which is harmless because the list only
    // sets flags.
    traversed.push_back(node);
    const RNL_EDGE_RANGE edges = l_side_edges(node, dir, view);
    for (RNL_EDGE_ITER it = edges.first; it != edges.second; ++it) {
        const RNL_EDGE_P edge = *it;
        bool kept = false, vlat = false;
        l_classify_edge(edge, kept, vlat);
        if (!vlat) continue;
        // A dead end carries nothing to a keeper and needs no slot. Without this test, one dead
        // edge with no slot on it would fail the whole node.
        if (edge.is_present() && deadend_edges.exists(edge.get_id())) continue;
        const RNL_NODE_P next = edge.is_present() ? l_next_node(edge, dir, view) : RNL_NODE_P();
        if (!next.is_present()) {
            if (l_verbose())
                RTM_DBG::msg("vlat_extended_cut: Can't handle: no %s node for edge %d for node %s", word,
                             edge.is_present() ? edge.get_id() : -1, node.get_string_name(view).c_str());
            return false;
        }
        // Negative counts of the options want no slot.
        int wanted = RTM_CFG::RTM_VARIABLE_LATENCY_EXTENDED_CUT_NUM_SLOTS.m_value;
        // When this applies, a backward search wants 0 slots, so find_slot gives up at once and
        // any node with a live variable-latency input fails. The caller then skips the forward
        // search, so the forward count set here matters only for nodes without such an input.
        if (RTM_CFG::RTM_NO_DRIX_IN_SYNCHRONIZER_REGION.m_value &&
            !RTM_CFG::RTM_IGNORE_NO_DRIX_IN_SYNCHRONIZER_REGION_FOR_EXTENDED_VLAT.m_value)
            wanted = dir == DIR_BACKWARD ? 0 : RTM_CFG::RTM_VARIABLE_LATENCY_EXTENDED_CUT_NO_VLAT_IN_NUM_SLOTS.m_value;
        unsigned int found = 0;
        const RNL_NODE_P slot =
            find_slot(next, dir, wanted > 0 ? static_cast<unsigned int>(wanted) : 0u, found, 0, traversed);
        const std::string edge_name = edge_string_name<RNL_EDGE_P, RNL_NETLIST>(edge, view);
        if (!slot.is_present()) {
            if (l_verbose())
                RTM_DBG::msg("vlat_extended_cut: Can't handle: no slot found for %s edge %s", word, edge_name.c_str());
            // One edge without a slot fails the whole side, even if earlier edges had found
            // theirs. The lists may then be partly filled, and the caller must not use them.
            return false;
        }
        if (l_verbose())
            RTM_DBG::msg("vlat_extended_cut: slot for %s vlat edge %s on slot %d:%s [SLOT# %u]", word,
                         edge_name.c_str(), slot.get_id(), slot.get_string_name(view).c_str(), found);
        // The two lists run in step: entry i of num_slots says how many slots were counted on the
        // way to entry i of slots.
        slots.push_back(slot);
        num_slots.push_back(found);
    }
    return !slots.empty();
}

// Follows a chain of nodes with one input and one fanout each, counting register slots until the
// wanted number is reached. If the chain ends earlier, the farthest slot passed is the answer, and
// only a chain without any slot gives an absent handle. num_slots_found is added to and not reset,
// so the caller passes 0.
RNL_NODE_P RTM_VARIABLE_LATENCY::find_slot(RNL_NODE_P node, DIRECTION dir, unsigned int num_slots_wanted,
                                           unsigned int& num_slots_found, int delay_spent,
                                           std::vector<RNL_NODE_P>& traversed) const
{
    const RNL_NETLIST* view = l_view();
    const char* word = l_dir_word(dir);
    const RNL_NODE_P none = l_none_like(node);
    const std::int64_t budget = RTM_CFG::RTM_VARIABLE_LATENCY_EXTENDED_CUT_TOTAL_DELAY.m_value;
    // The callers' edge into the first node is not part of this sum; only edges between nodes of
    // the chain are added.
    std::int64_t spent = delay_spent;
    auto log_no_more = [&](RNL_NODE_P n) {
        if (l_verbose())
            RTM_DBG::msg("find_slot: Didn't find any (more) useable edges for node %d:%s", n.get_id(),
                         n.get_string_name(view).c_str());
    };
    // The chain is walked node by node. Each node that goes on to its next
    // edge waits, as a level, for what the rest of the chain gives; a level
    // whose rest gives no slot answers its own node if that is a slot.
    struct LEVEL
    {
        RNL_NODE_P node;
        bool is_slot;
    };
    std::vector<LEVEL> levels;
    RNL_NODE_P result = none;
    for (;;) {
        if (num_slots_wanted == 0) break;
        const bool fanout_first = dir == DIR_FORWARD;
        // Both sides must have exactly one edge, or a register put here would affect other paths
        // too. The two passes check the search direction first, which only decides which count is
        // logged. A node that fails ends the chain, but slots passed before it can still be the
        // answer.
        bool single = true;
        for (int pass = 0; pass < 2 && single; ++pass) {
            const bool fanout_list = (pass == 0) == fanout_first;
            const int size = fanout_list ? node.fanout_edges_size(view) : node.deprecated_synch_edges_size(view);
            if (size == 1) continue;
            single = false;
            if (l_verbose())
                RTM_DBG::msg("vlat::find_slot: node %d:%s has %s edge count != 1 (%lu) on %s search", node.get_id(),
                             node.get_string_name(view).c_str(), fanout_list ? "forward" : "backward",
                             static_cast<unsigned long>(size), word);
        }
        if (!single) break;
        bool non_skip_in = false, non_skip_out = false, vlat_in = false, vlat_out = false;
        is_node_vlat(node, non_skip_in, non_skip_out, vlat_in, vlat_out);
        // A node that touches a kept edge is outside the variable-latency region, so it can be
        // neither a slot nor a step towards one.
        if (non_skip_in || non_skip_out) {
            if (l_verbose())
                RTM_DBG::msg("vlat::find_slot: hit node with non-skipped edges %d:%s", node.get_id(),
                             node.get_string_name(view).c_str());
            break;
        }
        // ITERM and RE are usable slots. UNKNOWN is no slot but may be walked through, and any
        // other type ends the chain.
        const RTM_NODE_TYPE type = m_slot_mgr->get_drix_type(RTM_DRIX_NODE_TRAIT_KEEPER, node);
        bool is_slot = false;
        if (type == RTM_NODE_TYPE_ITERM || type == RTM_NODE_TYPE_RE) {
            // The unsigned count cannot wrap: the loop leaves as soon as it reaches 0, and the
            // test at the top catches a request for none.
            ++num_slots_found;
            --num_slots_wanted;
            if (num_slots_wanted == 0) {
                if (l_verbose())
                    RTM_DBG::msg("find_slot: Found node %d:%s", node.get_id(), node.get_string_name(view).c_str());
                result = node;
                break;
            }
            is_slot = true;
            if (l_verbose())
                RTM_DBG::msg("find_slot: Found node %d:%s; looking for %u more", node.get_id(),
                             node.get_string_name(view).c_str(), num_slots_wanted);
        } else if (type != RTM_NODE_TYPE_UNKNOWN) {
            if (l_verbose())
                RTM_DBG::msg("find_slot: hit unsupported drix type (%s) for fixup on node %d:%s",
                             RTM_DRIX_SLOT::get_node_type_string(type), node.get_id(),
                             node.get_string_name(view).c_str());
            break;
        }
        // The slot that completes the count leaves the loop before this line and is not listed.
        // When the chain ends early, the list holds the slot that becomes the answer and may also
        // hold nodes beyond it.
        traversed.push_back(node);

        // Taking the first edge without an end test relies on the single-edge check above.
        const RNL_EDGE_P edge = *l_side_edges(node, dir, view).first;
        bool kept = false, vlat = false;
        l_classify_edge(edge, kept, vlat);
        if (kept) {
            if (l_verbose())
                RTM_DBG::msg("vlat::find_slot: hit edge that is not skippable: %s",
                             edge_string_name<RNL_EDGE_P, RNL_NETLIST>(edge, view).c_str());
            result = is_slot ? node : none;
            break;
        }
        RNL_NODE_P next = none;
        if (vlat && edge.is_present()) {
            // An illegal delay is over any budget; the sum is taken wide.
            const int delay = view->get_edge_delay(edge, TDB_MAX, TDB_DELAY_EDGE_BOTH);
            // A sum equal to the budget still passes: with a budget of 1000 and 700 spent, an edge
            // of 300 is followed and one of 301 ends the chain. An edge skipped for a reason other
            // than variable latency never gets here and ends it as well.
            if (delay != l_illegal_delay && spent + delay <= budget) next = l_next_node(edge, dir, view);
            if (next.is_present()) spent += delay;
        }
        if (!next.is_present()) {
            log_no_more(node);
            result = is_slot ? node : none;
            break;
        }
        levels.push_back(LEVEL{node, is_slot});
        node = next;
    }
    // The levels are unwound from the far end, so the last slot passed wins. Say 3 slots are
    // wanted and the chain has slots P and Q followed by a node with two fanouts: that node gives
    // nothing, Q is popped first and returned, and num_slots_found is 2, which matches its
    // position.
    while (!levels.empty() && !result.is_present()) {
        const LEVEL level = levels.back();
        levels.pop_back();
        log_no_more(level.node);
        result = level.is_slot ? level.node : none;
    }
    return result;
}

// ---------------------------------------------------------------------------
// The extended mode
// ---------------------------------------------------------------------------

void RTM_VARIABLE_LATENCY::initialize_extended_cut_transfer()
{
    // The order of the blocks matters. The first pass must be finished before the degenerate pass
    // reads its flags, and both must be finished before the sets are filled.
    RTM_PROFILE_BIN bin("initialize_extended_cut_transfer");
    const RNL_NETLIST* view = l_view();
    const int num_nodes = l_num_nodes(view);
    const int num_edges = l_num_edges(view);
    // Tasks of different start nodes can reach the same slot or chain node and mark it at the same
    // time, so the flags are atomic. They only ever go from false to true, which makes the order
    // of the marks irrelevant.
    FLAGS deadend_flags(static_cast<size_t>(num_edges));
    FLAGS input_cut_flags(static_cast<size_t>(num_nodes));
    FLAGS output_cut_flags(static_cast<size_t>(num_nodes));
    FLAGS traversed_flags(static_cast<size_t>(num_nodes));
    // The first pass keeps each node's classification for the second (bit 0
    // non_skip_in, 1 non_skip_out, 2 vlat_in, 3 vlat_out); a task writes only
    // its own node's byte.
    std::vector<unsigned char> node_classes(static_cast<size_t>(num_nodes));
    {
        RTM_PROFILE_BIN init("Init", l_inner_bin_level);
        m_extended_cut_edges.clear();
        m_input_extended_cut_nodes.clear();
        m_output_extended_cut_nodes.clear();
        m_traversed_nodes.clear();
    }

    // The id indexes a flag array directly, so it is checked first; an id outside the range is
    // reported as an internal error.
    auto mark_node = [num_nodes](FLAGS& flags, RNL_NODE_P node) {
        const int node_id = node.get_id();
        if (node_id < 0 || node_id >= num_nodes)
            MSG_INTERNAL_ERROR::report("node_id < num_nodes", "RTM", __FILE__, __LINE__);
        flags[static_cast<size_t>(node_id)] = true;
    };

    {
        RTM_PROFILE_BIN first("First loop", l_inner_bin_level);
        std::unique_ptr<STA_SLACK_CALCULATOR> slack_calc = sta_get_db_mgr()->create_slack_calculator();
        // Without a corner manager the slack analysis covers only the current corner. The one
        // calculator is shared by all tasks through a const pointer.
        if (m_corner_mgr != nullptr)
            slack_calc->set_analysis_types(1, m_corner_mgr->model_list_for_sta(1), true);
        else
            slack_calc->set_analysis_types(1, std::vector<const TDB_CORNER*>{sta_get_current_tdb_corner()}, true);
        const STA_SLACK_CALCULATOR* calc = slack_calc.get();
        auto body = [&](int id) {
            const RNL_NODE_P node = view->find_node(id);
            if (!node.is_present()) return;
            bool non_skip_in = false, non_skip_out = false, vlat_in = false, vlat_out = false;
            is_node_vlat(node, non_skip_in, non_skip_out, vlat_in, vlat_out);
            // Stored before the early return below, so each present node has its bits when the
            // second pass reads them. They describe the node before dead ends are discounted:
            // clearing vlat_in or vlat_out later in this body does not change them.
            node_classes[static_cast<size_t>(id)] = static_cast<unsigned char>(
                (non_skip_in ? 1 : 0) | (non_skip_out ? 2 : 0) | (vlat_in ? 4 : 0) | (vlat_out ? 8 : 0));
            // Only border nodes go on, those with at least one kept and one variable-latency edge,
            // on whichever sides. Nodes lying wholly in one kind of region are left to the walks
            // from the border or to the degenerate pass.
            if (!((non_skip_in || non_skip_out) && (vlat_in || vlat_out))) return;
            if (l_verbose())
                RTM_DBG::msg("vlat_extended_cut: considering %d:%s: non_skip_in %c non_skip_out %c vlat_in %c "
                             "vlat_out %c",
                             id, node.get_string_name(view).c_str(), l_yn(non_skip_in), l_yn(non_skip_out),
                             l_yn(vlat_in), l_yn(vlat_out));
            KTL_HASH_SET_LITE<int> deadend_edges;
            // With the option off the set stays empty, and each variable-latency edge must then
            // find a slot.
            if (RTM_CFG::RTM_SKIP_CONSTANT_EDGES_FOR_VLAT_TRAVERSAL.m_value) {
                const bool allow = RTM_CFG::RTM_ALLOW_DEADEND_THROUGH_NON_RETIMABLE_NODES.m_value;
                if (vlat_in) {
                    // If all variable-latency edges of a side are dead ends, the side is treated
                    // as having none and is not searched for slots. Both directions add to the
                    // same edge set.
                    bool all = false, non_retimable = false;
                    find_deadend_edges(node, DIR_BACKWARD, deadend_edges, all, non_retimable, calc);
                    if (all && (!non_retimable || allow)) vlat_in = false;
                }
                if (vlat_out) {
                    bool all = false, non_retimable = false;
                    find_deadend_edges(node, DIR_FORWARD, deadend_edges, all, non_retimable, calc);
                    if (all && (!non_retimable || allow)) vlat_out = false;
                }
            }
            std::vector<RNL_NODE_P> input_slots, output_slots, traversed;
            std::vector<unsigned int> input_num_slots, output_num_slots;
            bool found = true;
            // The forward search runs only if the backward one did not fail, since a single
            // failure already sends the whole node to the fallback below.
            if (vlat_in) {
                found =
                    find_extended_cut_slots(node, DIR_BACKWARD, input_slots, input_num_slots, traversed, deadend_edges);
                if (found && vlat_out)
                    found = find_extended_cut_slots(node, DIR_FORWARD, output_slots, output_num_slots, traversed,
                                                    deadend_edges);
            } else if (vlat_out) {
                found = find_extended_cut_slots(node, DIR_FORWARD, output_slots, output_num_slots, traversed,
                                                deadend_edges);
            }
            // This comes before the returns below, so dead ends are recorded whether or not the
            // node gets its slots.
            for (const int edge_id : deadend_edges) {
                if (edge_id < 0 || edge_id >= num_edges)
                    MSG_INTERNAL_ERROR::report("edge_id < num_edges", "RTM", __FILE__, __LINE__);
                deadend_flags[static_cast<size_t>(edge_id)] = true;
            }
            const std::string name = l_verbose() ? node.get_string_name(view) : std::string();
            // Nothing is left to cut at this node: its dead-end edges are already flagged, and no
            // node is marked.
            if (!vlat_in && !vlat_out) {
                if (l_verbose()) RTM_DBG::msg("All vlats for %d:%s were deadends", id, name.c_str());
                return;
            }
            // The fallback puts the cut at the node itself. Both sides with live variable-latency
            // edges are marked even if only one search failed, and slots found for the other side
            // are dropped along with the traversed nodes. The counter goes up once per node, not
            // per edge.
            if (!found) {
                if (l_verbose())
                    RTM_DBG::msg("vlat_extended_cut: didn't find extended slot for %d:%s [SLOT# 0]", id, name.c_str());
                RTM_STATS::INT_STATS[25].fetch_add(1);
                if (vlat_in) {
                    if (l_verbose()) RTM_DBG::msg("    vlat_in: %d:%s", id, name.c_str());
                    mark_node(input_cut_flags, node);
                }
                if (vlat_out) {
                    if (l_verbose()) RTM_DBG::msg("    vlat_out: %d:%s", id, name.c_str());
                    mark_node(output_cut_flags, node);
                }
                return;
            }
            if (l_verbose()) RTM_DBG::msg("vlat_extended_cut: Found extended slots for %d:%s", id, name.c_str());
            if (input_slots.empty() && output_slots.empty())
                MSG_INTERNAL_ERROR::report("!input_rnl_slots.empty() || !output_rnl_slots.empty()", "RTM", __FILE__,
                                           __LINE__);
            if (input_slots.size() != input_num_slots.size())
                MSG_INTERNAL_ERROR::report("input_rnl_slots.size() == input_num_slots.size()", "RTM", __FILE__,
                                           __LINE__);
            if (output_slots.size() != output_num_slots.size())
                MSG_INTERNAL_ERROR::report("output_rnl_slots.size() == output_num_slots.size()", "RTM", __FILE__,
                                           __LINE__);
            // Two start nodes may end at the same slot. The flag then merges them, while the
            // statistics count each find.
            for (size_t i = 0; i < input_slots.size(); ++i) {
                if (l_verbose())
                    RTM_DBG::msg("    vlat_in: %d:%s [SLOT# %u]", input_slots[i].get_id(),
                                 input_slots[i].get_string_name(view).c_str(), input_num_slots[i]);
                mark_node(input_cut_flags, input_slots[i]);
                RTM_STATS::INT_STATS[l_slot_count_to_stats_index(input_num_slots[i])].fetch_add(1);
            }
            for (size_t i = 0; i < output_slots.size(); ++i) {
                if (l_verbose())
                    RTM_DBG::msg("    vlat_out: %d:%s [SLOT# %u]", output_slots[i].get_id(),
                                 output_slots[i].get_string_name(view).c_str(), output_num_slots[i]);
                mark_node(output_cut_flags, output_slots[i]);
                RTM_STATS::INT_STATS[l_slot_count_to_stats_index(output_num_slots[i])].fetch_add(1);
            }
            for (const RNL_NODE_P t : traversed) {
                if (l_verbose()) RTM_DBG::msg("    traversed: %d:%s", t.get_id(), t.get_string_name(view).c_str());
                mark_node(traversed_flags, t);
            }
        };
        if (num_nodes > 0) l_parallel_for(num_nodes, body);
    }

    {
        // Handles nodes with variable-latency edges that no walk reached, such as those inside a
        // region without a usable border. Each task reads and writes only the flags of its own
        // node, so marks made in this pass do not influence other nodes.
        RTM_PROFILE_BIN degenerate("Degenerate cases", l_inner_bin_level);
        auto body = [&](int id) {
            const RNL_NODE_P node = view->find_node(id);
            if (!node.is_present()) return;
            const int debug_id = node.get_id();
            if (debug_id < 0 || debug_id >= num_nodes)
                MSG_INTERNAL_ERROR::report("debug_id < num_nodes", "RTM", __FILE__, __LINE__);
            const size_t at = static_cast<size_t>(debug_id);
            const unsigned char classes = node_classes[static_cast<size_t>(id)];
            const bool non_skip_in = (classes & 1) != 0, non_skip_out = (classes & 2) != 0;
            const bool vlat_in = (classes & 4) != 0, vlat_out = (classes & 8) != 0;
            // One side must have variable-latency edges and no kept ones, and the first pass must
            // have left the node unmarked. Stored bits of 12, variable latency on both sides and
            // nothing kept, qualify. Bits of 5, a kept and a variable-latency input, do not.
            const bool degenerate = ((vlat_in && !non_skip_in) || (vlat_out && !non_skip_out)) &&
                                    !input_cut_flags[at] && !output_cut_flags[at] && !traversed_flags[at];
            if (!degenerate) return;
            if (l_verbose2()) RTM_DBG::msg("vlat_extended_cut: hit degenerate case");
            if (vlat_in) {
                if (l_verbose()) RTM_DBG::msg("    vlat_in: %d:%s", debug_id, node.get_string_name(view).c_str());
                input_cut_flags[at] = true;
            }
            // Once the node qualifies, both sides are marked by their own bits, not just the side
            // that made it qualify. Bits of 13 qualify through the fanouts, yet the input side,
            // which also has a kept edge, is marked as well.
            if (vlat_out) {
                if (l_verbose()) RTM_DBG::msg("    vlat_out: %d:%s", debug_id, node.get_string_name(view).c_str());
                output_cut_flags[at] = true;
            }
        };
        if (num_nodes > 0) l_parallel_for(num_nodes, body);
    }

    {
        // The hash sets are filled here on one thread; the parallel passes touch only the flags.
        // Index and id are the same number, so the loop counter can be inserted as it is.
        RTM_PROFILE_BIN add("Add to hash", l_inner_bin_level);
        for (int id = 0; id < num_edges; ++id)
            if (deadend_flags[static_cast<size_t>(id)]) m_extended_cut_edges.insert(id);
        for (int id = 0; id < num_nodes; ++id)
            if (input_cut_flags[static_cast<size_t>(id)]) m_input_extended_cut_nodes.insert(id);
        for (int id = 0; id < num_nodes; ++id)
            if (output_cut_flags[static_cast<size_t>(id)]) m_output_extended_cut_nodes.insert(id);
        for (int id = 0; id < num_nodes; ++id)
            if (traversed_flags[static_cast<size_t>(id)]) m_traversed_nodes.insert(id);
    }

    // Printed whether or not the verbose option is on. The vlat_edges figure counts the dead-end
    // edges, not all variable-latency edges.
    RTM_DBG::msg("vlat total: tdb_nodes=%llu, vlat_edges=%llu, in=%llu, out=%llu, traversed=%llu",
                 static_cast<unsigned long long>(num_nodes),
                 static_cast<unsigned long long>(m_extended_cut_edges.size()),
                 static_cast<unsigned long long>(m_input_extended_cut_nodes.size()),
                 static_cast<unsigned long long>(m_output_extended_cut_nodes.size()),
                 static_cast<unsigned long long>(m_traversed_nodes.size()));
    if (l_verbose()) {
        dump_vlat_extended_cut_slots();
        dump_vlat_extended_cut_edges();
        dump_vlat_extended_cut_traversed_nodes();
    }
}

// ---------------------------------------------------------------------------
// Dumps
// ---------------------------------------------------------------------------

namespace {

// Turns the stored ids back into nodes to print their names. An id that no longer resolves gets an
// error line and the dump goes on. The order is that of the hash set, so it should not be relied
// on when comparing logs.
void l_dump_nodes(const KTL_HASH_SET_LITE<int>& set, const RNL_NETLIST* view)
{
    for (const int id : set) {
        RNL_NODE_P node;
        if (view->is_rtm_based()) {
            // The bounds are tested here for the retiming view; on a host view the id goes
            // straight to the netlist lookup.
            if (id >= 0 && id < view->get_rtm_netlist()->get_num_nodes())
                node = RNL_NODE_P(static_cast<const RTM_NODE*>(view->get_rtm_netlist()->find_node(id)));
        } else if (view->get_tdb_netlist() != nullptr) {
            node = RNL_NODE_P(static_cast<const TDB_NODE*>(view->get_tdb_netlist()->get_node(id)));
        }
        if (node.is_present())
            RTM_DBG::msg("    %d:%s", id, node.get_string_name(view).c_str());
        else
            RTM_DBG::msg("    ERROR: couldn't find node %d", id);
    }
}

}  // namespace

// Lists the nodes marked as input cuts, then those marked as output cuts. A node marked on both
// sides appears in both lists.
void RTM_VARIABLE_LATENCY::dump_vlat_extended_cut_slots() const
{
    RTM_DBG::msg("vlat_extended_cut: VLAT_IN:");
    l_dump_nodes(m_input_extended_cut_nodes, l_view());
    RTM_DBG::msg("vlat_extended_cut: VLAT_OUT:");
    l_dump_nodes(m_output_extended_cut_nodes, l_view());
}

// Prints the dead-end edges by resolving each stored id in the view, in the same way as
// l_dump_nodes does for nodes.
void RTM_VARIABLE_LATENCY::dump_vlat_extended_cut_edges() const
{
    const RNL_NETLIST* view = l_view();
    RTM_DBG::msg("vlat_extended_cut: skipped edges:");
    for (const int id : m_extended_cut_edges) {
        RNL_EDGE_P edge;
        if (view->is_rtm_based()) {
            if (id >= 0 && id < view->get_rtm_netlist()->get_num_edges())
                edge = RNL_EDGE_P(static_cast<const RTM_EDGE*>(view->get_rtm_netlist()->find_edge(id)));
        } else if (view->get_tdb_netlist() != nullptr) {
            edge = RNL_EDGE_P(static_cast<const TDB_EDGE*>(view->get_tdb_netlist()->get_edge(id)));
        }
        if (edge.is_present())
            RTM_DBG::msg("    %d: %s", id, edge_string_name<RNL_EDGE_P, RNL_NETLIST>(edge, view).c_str());
        else
            RTM_DBG::msg("    ERROR: couldn't find edge %d", id);
    }
}

// These are the start nodes whose slots were found together with the chain nodes walked for them.
// Nodes that fell back to a cut at themselves are here only if another start node's walk passed
// through them.
void RTM_VARIABLE_LATENCY::dump_vlat_extended_cut_traversed_nodes() const
{
    RTM_DBG::msg("vlat_extended_cut: traversed nodes:");
    l_dump_nodes(m_traversed_nodes, l_view());
}
