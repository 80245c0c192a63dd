// Static setup estimate: heuristic setup constraints (kind h_setup) without a
// path-based timing report. From every register-slot keeper site the pass
// walks the netlist forward through at most one register, sums the edge
// delays of each path, estimates the setup slack of each launch-capture pair
// of one clock and constrains the pairs whose estimate is below the setup
// threshold of their super clock transfer.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host/cut/cut_atom_util.h"
#include "host/gen/gen_profile_bins.h"
#include "host/msg/msg.h"
#include "host/sta/sta.h"
#include "host/tdb/tdb_netlist.h"
#include "ktl_bool_vector_sys.h"
#include "rtm/clock/rtm_clock_map.h"
#include "rtm/config/rtm_assert.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/timing/rtm_common_timing_analysis.h"
#include "rtm/constraint_graph/rtm_constraint_graph.h"
#include "rtm/delay/rtm_corner_mgr.h"
#include "rtm/config/rtm_dbg.h"
#include "rtm/dual_graph/rtm_domain_mgr.h"
#include "rtm/restrictions/rtm_dont_touch.h"
#include "rtm/netlist/rtm_drix_slot.h"
#include "rtm/dual_graph/rtm_dual_graph.h"
#include "rtm/config/rtm_file_init.h"
#include "rtm/config/rtm_misc.h"
#include "rtm/netlist/rtm_netlist.h"
#include "rtm/constraint_graph/rtm_rbf_edge.h"
#include "rtm/netlist/rtm_rnl_netlist.h"
#include "rtm/dual_graph/rtm_skip.h"
#include "rtm/netlist/rtm_slack.h"
#include "rtm/timing/rtm_timing_analysis.h"
#include "rtm/timing/rtm_timing_analysis_debug.h"

// Setup constraints are estimated from edge delays by a depth-first walk that manages its own
// stack of frames. The entry method picks the start sites and owns the state shared by the walks:
// one bit per view node for the current path, a node stack for the log, and the slack calculator.
// A second method works out clock, tco and clock arrival for one start and launches a walk per
// fanout edge. The walk asks one helper whether to follow an edge and another for its delay. Each
// walk must leave the bits and the node stack as it found them, because the next one reuses them.
RTM_FILE_INIT();

namespace {

using CFG = RTM_CFG;

// Two sentinels share the int range with real times: -2147483647 means no delay was found and
// 2147483647 means unconstrained. Negative times are otherwise legal, so test with l_is_legal and
// not by sign.
constexpr int l_no_delay = static_cast<int>(0x80000001u);
constexpr int l_unconstrained = 0x7FFFFFFF;

bool l_is_legal(int value) { return value != l_no_delay && value != l_unconstrained; }

// Callers dereference the checked value right after a failed test would have landed here, so this
// must not return; the abort keeps the noreturn promise for the language.
[[noreturn]] void l_internal_error(const char* text, int line)
{
    MSG_INTERNAL_ERROR::report(text, "RTM", __FILE__, line);
    std::abort();  // report does not return
}

// The host timing node behind a view node (null for a retiming-only node).
const TDB_NODE* l_host_node(RNL_NODE_P node)
{
    if (!node.is_present()) return nullptr;
    return node.is_rtm() ? node.get_rtm_node()->get_tdb_node() : node.get_tdb_node();
}

// A node without a host timing node counts as having no assignment.
bool l_has_timing_assignment(RNL_NODE_P node)
{
    const TDB_NODE* host = l_host_node(node);
    return host != nullptr && (host->get_flags() & TDB_NODE_FLAG_TIMING_ASSIGNMENT) != 0;
}

// A keeper site whose slot is a placeholder flip-flop.
bool l_is_placeholder_ff(const RTM_DRIX_SLOT_MGR& slot_mgr, RNL_NODE_P node)
{
    // The keeper site test has to come before the slot is built, since the slot is constructed
    // from the node as a keeper.
    if (!node.is_present() || !slot_mgr.is_node_keeper_site(node)) return false;
    const RTM_DRIX_SLOT slot(RTM_DRIX_NODE_TRAIT_KEEPER, node, slot_mgr);
    return slot.get_type() == RTM_NODE_TYPE_FF && slot.is_drix_placeholder();
}

std::string l_name(RNL_NODE_P node, const RNL_NETLIST* view) { return node.get_string_name(view); }

// The setup window of the clock's transfer to itself, ps; illegal when the
// host knows no such clock.
int l_clock_requirement(int clock_id)
{
    const STA_CLOCK_UTIL* util = tdc_get_clock_util();
    if (util == nullptr) return l_no_delay;
    const int requirement = util->get_self_transfer_requirement(clock_id);
    // The utility answers -1 for a clock it does not know.
    return requirement < 0 ? l_no_delay : requirement;
}

// Clamps instead of wrapping: 3000000000 becomes 2147483647, where a plain cast could turn a huge
// delay into a negative one and reverse the later comparison.
int l_saturate(int64_t v)
{
    return static_cast<int>(std::clamp<int64_t>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

}  // namespace

// Returns null for a clock without terminals; get_clock_oterm_for_static_setup passes that null on
// and the start site is then dropped.
const CDB_ATOM_OTERM* RTM_TIMING_ANALYSIS::get_first_clock_oterm_of_clock(int clock_id) const
{
    const std::vector<const CDB_ATOM_OTERM*>& oterms = clock_map()->get_clock_oterms(clock_id);
    return oterms.empty() ? nullptr : oterms.front();
}

void RTM_TIMING_ANALYSIS::add_static_setup_constraints(const RTM_SLACK_VEC& threshold)
{
    GEN_SCOPED_PROFILE_BIN bin("add_static_setup_constraints", "RTM");
    RTM_DBG::msg("add_static_setup_constraints");
    const RNL_NETLIST* view = rnl_netlist();
    const RTM_DRIX_SLOT_MGR* slot_mgr = drix_slot_mgr();
    const RTM_SKIP* skip_rules = skip();
    const RTM_CORNER_MGR* corners = corner_mgr();
    RTM_ASSERT(view != nullptr && slot_mgr != nullptr && skip_rules != nullptr && corners != nullptr);

    const int num_nodes = view_node_count(view);
    // Indexed by view node id and all false between two start sites. It marks the current path,
    // not all visited nodes, so a node can be reached again over another branch.
    KTL_BOOL_VECTOR on_path;
    on_path.resize(static_cast<unsigned int>(num_nodes), false);
    STATIC_SETUP_STACK stack;

    // Set up once before the loop and then handed to the walks as a const reference, so all edges
    // are judged with the same analysis types and models.
    std::unique_ptr<STA_SLACK_CALCULATOR> calc = sta_get_db_mgr()->create_slack_calculator();
    calc->set_analysis_types(1, corners->model_list_for_sta(1), true);
    const bool verbose = CFG::RTM_STATIC_SETUP_EXTRA_VERBOSE.m_value;

    for (int id = 0; id < num_nodes; ++id) {
        const RNL_NODE_P node = view->find_node(id);
        // Ids run from 0 to the node count, and an id may have no node behind it, so presence is
        // tested before the node is used.
        if (!node.is_present() || !slot_mgr->is_node_keeper_site(node)) continue;
        if (CFG::RTM_SKIP_USELESS_NODES.m_value && skip_rules->is_useless_node(node)) continue;
        // The walk applies the same test to each destination, so neither end of a constraint lies
        // outside the default domain.
        if (view->not_only_in_default_domain(node)) {
            RTM_DBG::msg_if(verbose && rtm_ta_channel(), "Skipping %s because of sdc constraint",
                            l_name(node, view).c_str());
            continue;
        }
        apply_static_setup_constraints_from_node(node, threshold, on_path, stack, *calc, verbose);
    }
    RTM_DBG::msg("add_static_setup_constraints done.");
}

// Collects what stays fixed for all paths from one start: tco, clock and source clock delay. Each
// early return happens before the path bit of the keeper is set, so nothing has to be undone
// there. An unusable start is logged and skipped; a broken invariant ends in an internal error.
void RTM_TIMING_ANALYSIS::apply_static_setup_constraints_from_node(RNL_NODE_P keeper, const RTM_SLACK_VEC& threshold,
                                                                   KTL_BOOL_VECTOR& on_path, STATIC_SETUP_STACK& stack,
                                                                   const STA_SLACK_CALCULATOR& calc, bool verbose)
{
    GEN_SCOPED_PROFILE_BIN bin("apply_static_setup_constraints_from_node", "RTM");
    const RNL_NETLIST* view = rnl_netlist();
    const RTM_DRIX_SLOT_MGR* slot_mgr = drix_slot_mgr();
    const RTM_DUAL_GRAPH* rdg = dual_graph();
    const RTM_CORNER_MGR* corners = corner_mgr();
    RTM_ASSERT(view != nullptr && slot_mgr != nullptr && rdg != nullptr && corners != nullptr);
    const bool log = verbose && rtm_ta_channel();

    const RTM_DRIX_SLOT slot(RTM_DRIX_NODE_TRAIT_KEEPER, keeper, *slot_mgr);
    RTM_DBG::msg_if(log, "Start %s", l_name(keeper, view).c_str());
    if (slot.get_type() == RTM_NODE_TYPE_FF && slot.is_drix_placeholder()) {
        RTM_DBG::msg_if(log, "     placeholder");
        return;
    }
    const int edge_id = rdg->find_edge(slot);
    // This must precede the lookups below: -1 cast to unsigned would become a huge edge id.
    if (edge_id == -1) {
        RTM_DBG::msg_if(log, "     not in dual graph");
        return;
    }
    if (!rdg->is_valid_edge_id(static_cast<unsigned int>(edge_id)))
        l_internal_error("is_valid_edge_id(edge_id)", __LINE__);
    // A start whose dual graph edge can hold no register launches no walk.
    if (rdg->get_edge(static_cast<unsigned int>(edge_id)).get_reg_capacity() <= 0) {
        RTM_DBG::msg_if(log, "     no capacity");
        return;
    }
    const int tco = get_drix_tco_or_tsu(keeper, true, corners->get_default_corner_index());
    if (tco == l_no_delay) {
        RTM_DBG::msg_if(log, "     can't get tco");
        return;
    }
    // The false argument selects the destination side of the dual graph edge, that is, the
    // transfers relevant after the launching slot.
    int clock_id = -1;
    const CDB_ATOM_OTERM* clock_oterm = get_clock_oterm_for_static_setup(keeper, false, clock_id, verbose);
    if (clock_oterm == nullptr) {
        RTM_DBG::msg_if(log, "     does not have exactly one relevant clock");
        return;
    }
    if (l_has_timing_assignment(keeper)) {
        RTM_DBG::msg_if(log, "     has assignment");
        return;
    }
    if (keeper.is_pin()) {
        RTM_DBG::msg_if(log, "     is pin");
        return;
    }
    int src_clock_delay = l_no_delay;
    // A register or latch has a host node from which its clock delay can be read. Another keeper
    // site has no register there, so its delay comes from the clock map for the slot, using the
    // terminal found above.
    if (keeper.is_reg_or_latch()) {
        const TDB_NODE* tdb_src_node = l_host_node(keeper);
        if (tdb_src_node == nullptr) l_internal_error("tdb_src_node != nullptr", __LINE__);
        src_clock_delay = get_clock_delay(tdb_src_node, TDB_MIN, corners->get_default_corner());
    } else {
        src_clock_delay = get_clock_map_delay(clock_oterm, slot, TDB_MIN, corners->get_default_corner());
    }
    // Without a launch clock delay there is no base for the skew term, so the start is given up.
    // The capture side is more lenient and falls back to this value.
    if (!l_is_legal(src_clock_delay)) {
        RTM_DBG::msg_if(log, "     Cannot find src clock delay");
        return;
    }

    // Marking the start makes a path that comes back to it end as a loop, and so ensures that an
    // edge leaving the keeper is always a first edge of the walk.
    const unsigned int keeper_id = static_cast<unsigned int>(keeper.get_id());
    on_path.set(keeper_id);
    // Each fanout edge starts its own walk with delay 0, no register crossed and no atoms. The
    // launching register is not counted, which leaves room for one register on the way.
    const RNL_EDGE_RANGE fanouts = keeper.fanouts(view);
    for (RNL_EDGE_ITER it = fanouts.first; it != fanouts.second; ++it)
        check_edge_for_static_setup(*it, keeper, clock_oterm, src_clock_delay, clock_id, tco, 0, 0, threshold, {}, calc,
                                    on_path, stack, 1, verbose);
    // Restores the all-false state that the next start site relies on.
    on_path.set(keeper_id, false);
}

// Finds the single clock that drives one side of the keeper's dual graph edge. The chain is keeper
// to edge, edge to node, node to its set of relevant clock transfers, and that set must hold
// exactly one transfer from a clock to itself. Any other outcome returns null.
const CDB_ATOM_OTERM* RTM_TIMING_ANALYSIS::get_clock_oterm_for_static_setup(RNL_NODE_P keeper, bool use_source_side,
                                                                            int& clock_id, bool verbose)
{
    const RNL_NETLIST* view = rnl_netlist();
    const RTM_DRIX_SLOT_MGR* slot_mgr = drix_slot_mgr();
    const RTM_DUAL_GRAPH* rdg = dual_graph();
    const RTM_CONSTRAINT_GRAPH* graph = constraint_graph();
    RTM_ASSERT(view != nullptr && slot_mgr != nullptr && rdg != nullptr && graph != nullptr);
    RTM_ASSERT(m_common_timing_analysis != nullptr);
    const bool log = verbose && rtm_ta_channel();
    const int node_id = keeper.get_id();

    int edge_id = -1;
    if (slot_mgr->is_node_keeper_site(keeper)) edge_id = rdg->find_edge(slot_mgr->get_id_from_keeper_site(keeper));
    if (edge_id == -1) {
        RTM_DBG::msg("get_clock_oterm: No rdge edge for node %d:%s", node_id, l_name(keeper, view).c_str());
        return nullptr;
    }
    const RDG_EDGE& edge = rdg->get_edge(static_cast<unsigned int>(edge_id));
    const RDG_NODE_ID side = use_source_side ? edge.get_src_node_id() : edge.get_dst_node_id();
    const KTL_BOOL_VECTOR& cts = graph->get_relevant_cts(side);
    const unsigned int n = cts.count();
    if (n == 0) {
        RTM_DBG::msg_if(log, "get_clock_oterm: No relevant CTs for node %d:%s", node_id, l_name(keeper, view).c_str());
        return nullptr;
    }
    if (n > 1) {
        RTM_DBG::msg_if(log, "get_clock_oterm: Too many relevant CTs (%d) for node %d:%s", static_cast<int>(n), node_id,
                        l_name(keeper, view).c_str());
        return nullptr;
    }
    // The count is exactly 1 here, so the scan is sure to stop at a set bit. With just bit 5 set,
    // ct ends as 5.
    unsigned int ct = 0;
    while (!cts[ct]) ++ct;
    const std::pair<int, int> clocks = m_common_timing_analysis->get_domain_mgr().get_clk_pair(ct);
    if (clocks.first != clocks.second) {
        RTM_DBG::msg_if(log, "get_clock_oterm: cross-clock tranfer for node %d:%s", node_id,
                        l_name(keeper, view).c_str());
        return nullptr;
    }
    // Written after the checks above, so the earlier returns leave the caller's value alone. It is
    // also set when the clock turns out to have no terminal, so the caller must go by the returned
    // pointer.
    clock_id = clocks.first;
    const CDB_ATOM_OTERM* oterm = get_first_clock_oterm_of_clock(clock_id);
    if (oterm == nullptr)
        RTM_DBG::msg("No clock oterms for clock id %d for rnl node %d:%s", clock_id, node_id,
                     l_name(keeper, view).c_str());
    return oterm;
}

// Walks all paths that begin with first_edge and adds constraints on the way. The pending work
// sits in a vector of frames, so a long chain of logic does not deepen the call stack. While a
// node is being expanded it owns one frame, one path bit and one node stack entry, and all three
// go away together.
void RTM_TIMING_ANALYSIS::check_edge_for_static_setup(
    RNL_EDGE_P first_edge, RNL_NODE_P keeper, const CDB_ATOM_OTERM* clock_oterm, int src_clock_delay, int clock_id,
    int tco, int first_delay, int first_num_reg, const RTM_SLACK_VEC& threshold,
    std::vector<const CDB_ATOM_NODE*> first_atoms, const STA_SLACK_CALCULATOR& calc, KTL_BOOL_VECTOR& on_path,
    STATIC_SETUP_STACK& stack, unsigned long first_depth, bool verbose)
{
    const RNL_NETLIST* view = rnl_netlist();
    const RTM_DRIX_SLOT_MGR* slot_mgr = drix_slot_mgr();
    const RTM_CORNER_MGR* corners = corner_mgr();
    RTM_CONSTRAINT_GRAPH* graph = constraint_graph();
    RTM_ASSERT(view != nullptr && slot_mgr != nullptr && corners != nullptr && graph != nullptr);
    const bool log = verbose && rtm_ta_channel();

    // One frame per node on the path below the first edge: the fanout edges
    // still to follow and what the path carries to them.
    struct FRAME
    {
        RNL_EDGE_ITER it;
        RNL_EDGE_ITER end;
        // Edge delays from the keeper up to and including the edge into this node; tco, setup time
        // and clock skew are added later, at a capture point.
        int cum;
        // Registers and latches crossed so far, this node included and the launching keeper
        // excluded. A frame never holds more than 1.
        int num_reg;
        // Each frame has its own copy, so an atom found on one branch does not show up in the
        // constraints of a sibling branch.
        std::vector<const CDB_ATOM_NODE*> atoms;
        // Used for log indentation; it does not limit the walk.
        unsigned long depth;
        unsigned int dst_id;
    };
    std::vector<FRAME> frames;

    // Follows one edge; true when the walk goes on past its destination, with
    // `next` filled in (the node is then on the path and on the node stack).
    auto visit = [&](RNL_EDGE_P edge, int delay, int num_reg, std::vector<const CDB_ATOM_NODE*> atoms,
                     unsigned long depth, FRAME& next) -> bool {
        const std::string indent(depth + 8, ' ');
        RTM_DBG::msg_if(log, "%scheck_edge: %s (tco %d, delay %d reg %d)", indent.c_str(),
                        edge_string_name(edge, view).c_str(), tco, delay, num_reg);
        // The clock was taken from a known transfer, so a missing requirement counts as an
        // internal error and not as a reason to skip.
        const int requirement = l_clock_requirement(clock_id);
        if (!l_is_legal(requirement)) l_internal_error("rtm_is_legal_time(requirement)", __LINE__);
        if (should_skip_edge_for_static_setup(edge, clock_id, requirement, calc, verbose)) {
            RTM_DBG::msg_if(log, "%sskip", indent.c_str());
            return false;
        }
        const RNL_NODE_P dst = edge.get_dst_node(view);
        if (!dst.is_present()) l_internal_error("dst_node != nullptr", __LINE__);
        if (view->not_only_in_default_domain(dst)) {
            RTM_DBG::msg_if(log, "Skipping %s because of sdc constraint", l_name(dst, view).c_str());
            return false;
        }
        if (l_has_timing_assignment(dst)) {
            RTM_DBG::msg_if(log, "Skipping %s because of assignment", l_name(dst, view).c_str());
            return false;
        }
        if (dst.is_pin()) {
            RTM_DBG::msg_if(log, "Skipping %s because is pin", l_name(dst, view).c_str());
            return false;
        }
        const unsigned int dst_id = static_cast<unsigned int>(dst.get_id());
        RTM_ASSERT(dst_id < on_path.size());
        // Ends the path at a node it already contains, which keeps the walk finite on cyclic
        // netlists. No estimate is made for the closing edge, even when it returns to the keeper.
        if (on_path[dst_id]) {
            RTM_DBG::msg_if((CFG::RTM_STATIC_SETUP_VERBOSE.m_value || verbose) && rtm_ta_channel(),
                            "%sSETUP check loop detected: %s (tid=%d) to %s (tid=%d); cumul_delay %d, num_reg %d",
                            indent.c_str(), l_name(keeper, view).c_str(), keeper.get_id(), l_name(dst, view).c_str(),
                            dst.get_id(), delay, num_reg);
            return false;
        }

        // From here on the node is on the path, so each way out must clear this bit and pop the
        // stack entry pushed below.
        on_path.set(dst_id);
        const RNL_NODE_P src = edge.get_src_node(view);
        // Delay of this edge alone; the flag tells the helper that the launch tco is already
        // accounted for.
        const int d = get_edge_delay_for_static_setup(edge, src == keeper, verbose);
        stack.emplace_back(dst, d);
        const int cum = delay + d;
        const bool dst_is_keeper = slot_mgr->is_node_keeper_site(dst);

        if (dst_is_keeper) {
            const RTM_DRIX_SLOT keeper_slot(RTM_DRIX_NODE_TRAIT_KEEPER, keeper, *slot_mgr);
            const RTM_DRIX_SLOT dst_slot(RTM_DRIX_NODE_TRAIT_KEEPER, dst, *slot_mgr);
            int dst_clock_delay = l_no_delay;
            if (dst.is_reg_or_latch()) {
                const TDB_NODE* tdb_dst_node = l_host_node(dst);
                if (tdb_dst_node == nullptr) l_internal_error("dst_node != nullptr", __LINE__);
                dst_clock_delay = get_clock_delay(tdb_dst_node, TDB_MIN, corners->get_default_corner());
            } else {
                // The terminal of the launch clock serves the capture side too, because the
                // estimate assumes one clock at both ends.
                dst_clock_delay = get_clock_map_delay(clock_oterm, dst_slot, TDB_MIN, corners->get_default_corner());
            }
            // Falling back to the source delay makes the skew term 0, so the pair still gets an
            // estimate, just without skew.
            if (!l_is_legal(dst_clock_delay)) dst_clock_delay = src_clock_delay;
            const int tsu = get_drix_tco_or_tsu(dst, false, corners->get_default_corner_index());
            // A capture point without a setup time gets no estimate and no edge.
            const bool tsu_known = tsu != l_no_delay && tsu != 0x7FFFFFFF;
            if (!tsu_known)
                RTM_DBG::msg_if(log, "%sno setup time at %s: no estimate", indent.c_str(), l_name(dst, view).c_str());
            const int guard = CFG::RTM_STATIC_SETUP_HEURISTIC_GUARDBAND.m_value;
            // Summed in 64 bits; the estimate saturates to 32 bits.
            const int64_t total64 = static_cast<int64_t>(cum) + tco + tsu +
                                    (static_cast<int64_t>(src_clock_delay) - dst_clock_delay) - guard;
            const int total = l_saturate(total64);
            const RTM_SLACK estimate(l_saturate(static_cast<int64_t>(requirement) - total64), requirement);

            const RTM_DOMAIN_MGR& domain_mgr = m_common_timing_analysis->get_domain_mgr();
            // The threshold is stored per super clock transfer, so the clock is first mapped to
            // its transfer to itself and that to the super index. The caller's vector needs an
            // entry for it.
            unsigned int ct = 0;
            bool found = false;
            domain_mgr.find_ct_index(clock_id, clock_id, ct, found);
            if (!found) l_internal_error("found", __LINE__);
            const unsigned int sct = domain_mgr.find_super_ct_index(ct);
            RTM_ASSERT(sct < threshold.size());
            const RTM_SLACK& limit = threshold.m_slacks[sct];

            if (tsu_known) {
                RTM_DBG::msg_if(
                    log,
                    "%sslack %s (threshold %s): delay %d = %d(tco) + %d(dly) + %d(tsu) + (%d - %d)ckl_dly - "
                    "%d(guard) from %s to %s",
                    indent.c_str(), estimate.get_string().c_str(), limit.get_string().c_str(), total, tco, cum, tsu,
                    src_clock_delay, dst_clock_delay, guard, l_name(keeper, view).c_str(), l_name(dst, view).c_str());

                // Compares slack relative to its window, cross-multiplied in 64 bits to avoid
                // division and overflow. A threshold of 200 in 2000 against an estimate of 130 in
                // 1000 gives 200000 > 260000, which is false, so no constraint. A threshold of 150
                // in 1000 gives 150000 > 130000 and adds one. The lower bound of 1 keeps both
                // factors positive, so the order cannot flip.
                const int64_t lhs = static_cast<int64_t>(std::max(requirement, 1)) * limit.m_slack;
                const int64_t rhs = static_cast<int64_t>(std::max(limit.m_relationship, 1)) * estimate.m_slack;
                if (lhs > rhs) {
                    RTM_DBG::msg_if(log, "%sadding constraint from %s to %s", indent.c_str(),
                                    l_name(keeper, view).c_str(), l_name(dst, view).c_str());
                    RTM_DBG::msg_if(log, "%sNode stack", indent.c_str());
                    const std::string stack_indent(depth + 10, ' ');
                    for (const std::pair<RNL_NODE_P, int>& entry : stack)
                        RTM_DBG::msg_if(log, "%s%s %d", stack_indent.c_str(), l_name(entry.first, view).c_str(),
                                        entry.second);
                    // Cannot happen as long as the walk stops after a second register, because a
                    // node is expanded with at most one crossed.
                    if (num_reg > 1) l_internal_error("num_reg <= 1", __LINE__);
                    // Collects insufficiently registered DSP atoms and unregistered RAM atoms,
                    // each once. The list goes into this constraint and also travels on with the
                    // path, so a later constraint further down names them too. An atom is added
                    // here only when this pair gets a constraint.
                    const CDB_ATOM_NODE* atom = view->get_atom_from_node(dst);
                    if (atom != nullptr &&
                        (CUT_DRIX_UTIL::is_dsp_not_sufficiently_registered(atom) ||
                         CUT_DRIX_UTIL::is_unregistered_ram_node(atom)) &&
                        std::find(atoms.begin(), atoms.end(), atom) == atoms.end())
                        atoms.push_back(atom);
                    // The third argument tells whether the path crossed a register. For keeper A,
                    // register B and register C in a row, A to B is added with false and A to C
                    // with true.
                    graph->add_setup_constraint(keeper_slot.get_id(), dst_slot.get_id(), num_reg > 0,
                                                RBF_EDGE::HEURISTIC_SETUP, estimate, static_cast<int>(sct), atoms);
                }
            }
        }

        // The destination counts for what lies beyond it, not for its own estimate, which used
        // num_reg above. Passing the first register gives 1 and goes on; reaching a second gives 2
        // and stops.
        const int next_num_reg = dst.is_reg_or_latch() ? num_reg + 1 : num_reg;
        bool stop = next_num_reg > 1;
        if (!stop && dst_is_keeper) {
            const RTM_DONT_TOUCH_MGR* dt_mgr = dont_touch_mgr();
            RTM_ASSERT(dt_mgr != nullptr);
            // A slot that must not be touched ends the path, but it has already served as a
            // capture point.
            stop = dt_mgr->is_dont_touch(RTM_DRIX_SLOT(RTM_DRIX_NODE_TRAIT_KEEPER, dst, *slot_mgr));
        }
        // No frame will be created for this node, so its stack entry and path bit are undone here.
        if (stop) {
            stack.pop_back();
            on_path.set(dst_id, false);
            return false;
        }
        RTM_DBG::msg_if(log, "%s recursing", indent.c_str());
        const RNL_EDGE_RANGE fanouts = dst.fanouts(view);
        // Moving the atoms is fine because the lambda received its own copy and does not use it
        // again.
        next = FRAME{fanouts.first, fanouts.second, cum, next_num_reg, std::move(atoms), depth + 1, dst_id};
        return true;
    };

    FRAME next;
    // When the first edge is refused the frame list stays empty and the loop below does nothing.
    if (visit(first_edge, first_delay, first_num_reg, std::move(first_atoms), first_depth, next))
        frames.push_back(std::move(next));
    while (!frames.empty()) {
        FRAME& top = frames.back();
        // All fanouts are done, so the node leaves the path. This is the counterpart of the push
        // and the set made when it was entered.
        if (top.it == top.end) {
            stack.pop_back();
            on_path.set(top.dst_id, false);
            frames.pop_back();
            continue;
        }
        const RNL_EDGE_P edge = *top.it;
        // Advance before descending, so that the frame resumes with the next fanout. The reference
        // top must not be used after push_back, which may move the frames.
        ++top.it;
        if (visit(edge, top.cum, top.num_reg, top.atoms, top.depth, next)) frames.push_back(std::move(next));
    }
}

// Delay that one edge adds to a path, for the default corner. Edges at registers and placeholder
// flip-flops are handled first, and other edges use the stored rise and fall delays. The result is
// never a sentinel from those delays: where none is legal, the edge counts as 0.
int RTM_TIMING_ANALYSIS::get_edge_delay_for_static_setup(RNL_EDGE_P edge, bool leaves_launching_keeper, bool verbose)
{
    (void)verbose;
    const RNL_NETLIST* view = rnl_netlist();
    const RTM_DRIX_SLOT_MGR* slot_mgr = drix_slot_mgr();
    const RTM_CORNER_MGR* corners = corner_mgr();
    RTM_ASSERT(view != nullptr && slot_mgr != nullptr && corners != nullptr);
    const RNL_NODE_P src = edge.get_src_node(view);
    const RNL_NODE_P dst = edge.get_dst_node(view);

    if (CFG::RTM_SUPPORT_PLACEHOLDER_DRIX.m_value &&
        (l_is_placeholder_ff(*slot_mgr, src) || l_is_placeholder_ff(*slot_mgr, dst)))
        return 0;

    if (src.is_present() && src.is_reg()) {
        // The tco of the launching keeper is a separate term of the estimate, so a delay here
        // would count it twice.
        if (leaves_launching_keeper) return 0;
        const CDB_ATOM_NODE* atom = view->get_atom_from_node(src);
        if (atom == nullptr || !rtm_atom_is_lab_ff(atom)) return 0;
        const TDB_NODE* tdb_src_node = l_host_node(src);
        if (tdb_src_node == nullptr) l_internal_error("tdb_src_node", __LINE__);
        // A register in the middle of a path is charged on the edge that leaves it, combining its
        // first synchronous edge with that leaving edge. Without a synchronous edge the crossing
        // costs 0.
        const TDB_EDGE_ITER first = tdb_src_node->begin_synch_edges();
        if (first == TDB_NODE::end_edges()) return 0;
        const TDB_EDGE* synch_edge = *first;
        if (synch_edge == nullptr) l_internal_error("synch_edge", __LINE__);
        const TDB_EDGE* tco_edge =
            edge.is_rtm() ? edge.get_rtm_edge()->get_tdb_edge(view->get_tdb_netlist()) : edge.get_tdb_edge();
        if (tco_edge == nullptr) l_internal_error("tco_edge", __LINE__);
        return get_tdq_delay(synch_edge, tco_edge);
    }
    // The way into a register adds nothing here; at a capture point its setup time is a separate
    // term of the estimate.
    if (dst.is_present() && dst.is_reg()) return 0;

    // Starting from the sentinel means that a value left unset is ignored below.
    int max_rise = l_no_delay;
    int min_rise = l_no_delay;
    int max_fall = l_no_delay;
    int min_fall = l_no_delay;
    const unsigned long corner_index = corners->get_default_corner_index();
    if (edge.is_rtm()) {
        edge.get_rtm_edge()->get_4_delays(max_rise, min_rise, max_fall, min_fall, corner_index,
                                          view->get_rtm_netlist());
    } else {
        edge.get_tdb_edge()->get_4_delays(max_rise, min_rise, max_fall, min_fall, corners->get_corner(corner_index));
    }
    // With maximum delays of 310 for rise and 290 for fall the result is 290; if just the rise
    // value is legal it is 310.
    if (l_is_legal(max_rise) && l_is_legal(max_fall)) return std::min(max_rise, max_fall);
    if (l_is_legal(max_rise)) return max_rise;
    if (l_is_legal(max_fall)) return max_fall;
    return 0;
}

// Lets an edge pass when its host slack records all belong to the given clock, have the expected
// window and carry no exception, and at least one has a legal slack. An edge without any record is
// skipped, because no match was found.
bool RTM_TIMING_ANALYSIS::should_skip_edge_for_static_setup(RNL_EDGE_P edge, int clock_id, int requirement,
                                                            const STA_SLACK_CALCULATOR& calc, bool verbose)
{
    // Classifies the slack records of one edge against the launching clock.
    class SLACK_CALLBACK : public STA_SLACK_CALCULATOR_CALLBACK_BASE
    {
    public:
        SLACK_CALLBACK(int clock_id, int requirement) : m_clock_id(clock_id), m_requirement(requirement) {}
        void callback_on_valid_slack(const STA_SLACK_CALCULATOR_HELPER& helper) override
        {
            const bool uncertainty = RTM_CFG::RTM_INCLUDE_UNCERTAINTY_IN_REQUIREMENT.m_value;
            int launch = 0;
            int latch = 0;
            helper.get_launch_and_latch_times(launch, latch, 0, uncertainty, true);
            // The setup window of this record. The second query has to give the same window,
            // otherwise the comparison with one requirement would be ambiguous.
            const int window = latch - launch;
            int arrival_fall_launch = 0;
            int arrival_fall_latch = 0;
            helper.get_launch_and_latch_times(arrival_fall_launch, arrival_fall_latch, 1, uncertainty, true);
            if (window != arrival_fall_latch - arrival_fall_launch)
                l_internal_error("window == (arrival_fall_latch - arrival_fall_launch)", __LINE__);

            const int slack = helper.compute_slack(2);
            const int src_clock = helper.get_src_clock_id();
            const int dst_clock = helper.get_dst_clock_id();
            if (l_is_legal(slack) && src_clock == m_clock_id && dst_clock == src_clock && window == m_requirement)
                m_found_match = true;
            // One deviating record is enough to reject the edge. For a requirement of 1000, a
            // record with a window of 500 sets m_other_window even if another record matches.
            if (src_clock != m_clock_id || dst_clock != m_clock_id) m_other_clock = true;
            if (window != m_requirement) m_other_window = true;
            if (helper.is_minmax_constraint() || helper.is_datapath_constraint() || helper.is_max_skew_constraint() ||
                helper.is_false_path_constraint() || helper.is_latency_insensitive_false_path() ||
                helper.is_multicycle_constraint() || helper.is_clk_to_clk_exception())
                m_has_exception = true;
        }
        // Accepts each record, so those with an illegal slack can still reveal another clock or an
        // exception; legality is checked for the match alone.
        bool is_valid_slack(const STA_SLACK_CALCULATOR_HELPER&) const override { return true; }

        int m_clock_id;
        int m_requirement;
        // These flags are only ever set, never cleared, so they sum up all records of one edge.
        // Use a fresh callback for each edge.
        bool m_has_exception = false;
        bool m_found_match = false;
        bool m_other_clock = false;
        bool m_other_window = false;
    };

    (void)verbose;
    const RTM_SKIP* skip_rules = skip();
    const RNL_NETLIST* view = rnl_netlist();
    RTM_ASSERT(skip_rules != nullptr && view != nullptr);
    const bool wc_slack_check = skip_rules->is_racad_mode() || skip_rules->is_depop_mode() ||
                                !CFG::RTM_VARIABLE_LATENCY_EXTENDED_CUT_TRANSFERS.m_value;
    // The general skip rules come first, and the slack records are examined just for edges that
    // pass them.
    if (skip_rules->should_skip_edge_helper(edge, wc_slack_check, true, false, true, nullptr, nullptr)) return true;

    const TDB_EDGE* host_edge = nullptr;
    if (edge.is_rtm()) {
        const RTM_EDGE* rtm_edge = edge.get_rtm_edge();
        const RTM_NETLIST* rtm_netlist = view->get_rtm_netlist();
        // The marker vector's own lookup would throw; an edge without a
        // marker is a broken invariant.
        RTM_ASSERT(static_cast<unsigned int>(rtm_edge->get_id()) < rtm_netlist->get_edge_wc_slack_is_max().size());
        // Both branches drop edges whose worst slack is at the maximum: a retiming edge has a
        // marker for this, a host edge stores the slack value itself.
        if (rtm_netlist->edge_wc_slack_is_max(rtm_edge->get_id())) return true;
        host_edge = rtm_edge->get_tdb_edge(view->get_tdb_netlist());
    } else {
        host_edge = edge.get_tdb_edge();
        if (host_edge->get_wc_slack() == l_unconstrained) return true;
    }
    // A retiming edge without a host edge has no slack records to judge it by, so the walk follows
    // it.
    if (host_edge == nullptr) return false;

    SLACK_CALLBACK callback(clock_id, requirement);
    calc.iterate_over_edge_slacks(callback, host_edge);
    return callback.m_has_exception || callback.m_other_clock || callback.m_other_window || !callback.m_found_match;
}
