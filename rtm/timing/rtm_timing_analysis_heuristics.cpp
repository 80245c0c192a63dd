// Heuristic timing constraints: heuristic setup edges (kind h_setup) for the
// keeper sites of a critical path, each with the estimated slack of the
// partial path that a register placed there would leave. The plain walk
// handles one recorded path; the internal walk repeats it from every keeper
// site of the path; the extended walk lengthens the path through the
// register at its far end first.
//
// Threads: called from the parallel setup-constraint loop, one start node
// per call; only the constraint graph is written (through its batch queue).
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/msg/msg.h"
#include "host/tdb/tdb_netlist.h"
#include "rtm/clock/rtm_clock_map.h"
#include "rtm/config/rtm_assert.h"
#include "rtm/conversion/rtm_tdb_netlist_mgr.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/constraint_graph/rtm_constraint_graph.h"
#include "rtm/delay/rtm_corner_mgr.h"
#include "rtm/config/rtm_dbg.h"
#include "rtm/restrictions/rtm_dont_touch.h"
#include "rtm/netlist/rtm_drix_slot.h"
#include "rtm/dual_graph/rtm_dual_graph.h"
#include "rtm/config/rtm_file_init.h"
#include "rtm/flow/rtm_flow_state.h"
#include "rtm/netlist/rtm_netlist.h"
#include "rtm/constraint_graph/rtm_rbf_edge.h"
#include "rtm/dual_graph/rtm_skip.h"
#include "rtm/timing/rtm_timing_analysis.h"
#include "rtm/timing/rtm_timing_analysis_debug.h"

// Setup arcs are made by cutting a recorded critical path at possible register sites and
// estimating the slack between the kept end and the cut. History entries carry accumulated delay;
// the plain walk goes from the far end back towards the start, so slack tends to rise until it
// reaches the threshold. The internal walk moves the start instead, deriving a new base slack and
// handing the remaining entries to the plain walk. The extended walk changes history and atom list
// together, so it has to run before the others, which still need the starting delay from before
// the extension.
RTM_FILE_INIT();

namespace {

using CFG = RTM_CFG;

// Marks a delay that is not known; as an int it is -2147483647. Clock and register delays are
// tested against it before they enter a sum, where it would swamp every other term.
constexpr int NO_DELAY = static_cast<int>(0x80000001u);

// Unlike a bare report, this ends the process, so code after a failed check may rely on the
// condition. The caller passes its own line number, since __LINE__ here would name the helper.
[[noreturn]] void l_internal_error(const char* text, int line)
{
    MSG_INTERNAL_ERROR::report(text, "RTM", __FILE__, line);
    std::abort();
}

// Direction 0 walks from the launching end towards the capturing end; any other value is taken as
// backward.
const char* l_direction_word(int direction) { return direction == 0 ? "forward" : "backward"; }

// The timing node behind a handle: a host handle itself, a host-backed
// retiming node its host node, else null.
const TDB_NODE* l_tdb_node(RNL_NODE_P node)
{
    if (!node.is_present()) return nullptr;
    if (!node.is_rtm()) return node.get_tdb_node();
    return node.get_rtm_node()->get_tdb_node();
}

std::string l_name(RNL_NODE_P node, const RNL_NETLIST* rnl)
{
    return node.is_present() ? node.get_string_name(rnl) : std::string("<null>");
}

// The timing-netlist name of a node, else its view name.
std::string l_tdb_name(RNL_NODE_P node, const RNL_NETLIST* rnl)
{
    const TDB_NODE* t = l_tdb_node(node);
    if (t == nullptr) return l_name(node, rnl);
    std::string name;
    t->get_string_name(rnl != nullptr ? rnl->get_tdb_netlist() : nullptr, name);
    return name;
}

// Slack value differences in 64 bits, saturated into the 32-bit slack range.
int l_saturate(int64_t v)
{
    // The lower limit is -2147483647 and not the smallest int, so a result can be negated without
    // overflow. A sum of 2147483657 comes back as 2147483647 instead of wrapping to a negative
    // slack.
    if (v > 2147483647) return 2147483647;
    if (v < -2147483647) return -2147483647;
    return static_cast<int>(v);
}

bool l_is_ff_virtual(const RTM_DRIX_SLOT& slot) { return slot.get_type() == RTM_NODE_TYPE_FF && slot.is_ff_virtual(); }

}  // namespace

// ---------------------------------------------------------------------------
// Services
// ---------------------------------------------------------------------------

int RTM_TIMING_ANALYSIS::get_clock_map_delay(const CDB_ATOM_OTERM* clock_source, const RTM_DRIX_SLOT& slot,
                                             TDB_MAXMIN maxmin, TDB_CORNER* corner) const
{
    return clock_map()->get_clock_delay(tdb_netlist(), clock_source, slot, maxmin, corner);
}

int RTM_TIMING_ANALYSIS::get_sector_clock_re_gid_from_slot(const CDB_ATOM_OTERM* clock_source,
                                                           const RTM_DRIX_SLOT& slot) const
{
    return clock_map()->get_sector_clock_re_gid_from_slot(clock_source, slot);
}

int RTM_TIMING_ANALYSIS::get_spine_tap_re(const CDB_ATOM_OTERM* clock_source, const RTM_DRIX_SLOT& slot) const
{
    return clock_map()->get_spine_tap_re(tdb_netlist(), clock_source, slot);
}

// With tco set this asks for the register's clock-to-output delay, otherwise for its setup time.
// The result can be NO_DELAY, which the walks test before doing arithmetic with it.
int RTM_TIMING_ANALYSIS::get_drix_tco_or_tsu(RNL_NODE_P node, bool tco, unsigned long corner_index) const
{
    const RTM_TDB_NETLIST_MGR* mgr = tdb_netlist_mgr();
    RTM_ASSERT(mgr != nullptr);
    return mgr->get_drix_tco_or_tsu(node, tco, corner_index);
}

// ---------------------------------------------------------------------------
// Plain walk
// ---------------------------------------------------------------------------

void RTM_TIMING_ANALYSIS::add_heuristic_timing_constraint_from_and_to(
    RNL_NODE_P rnl_original_node, RNL_NODE_P rnl_other_node, const CDB_ATOM_OTERM* clock_source, const char* kind,
    const RNL_HISTORY& history, size_t history_lower_bound, const RTM_SLACK& base_slack, int starting_delay,
    int direction, int super_ct_id, int requirement, const RTM_SLACK& setup_threshold,
    const RTM_SLACK& heuristic_threshold, const ATOM_LIST& skyhop_atoms, bool extra_guardband, bool mark_extended)
{
    (void)setup_threshold;  // passed through by the callers only
    // The bound names the nearest entry to the start that may still be cut, and it must lie inside
    // the history unless the history is empty.
    RTM_ASSERT(history.empty() || history_lower_bound < history.size());
    TDB_CORNER* const setup = setup_corner();
    const unsigned long setup_corner_idx = setup_corner_index();
    const RTM_DONT_TOUCH_MGR* const dont_touch = dont_touch_mgr();
    const RTM_DUAL_GRAPH* const dual = dual_graph();
    RTM_CONSTRAINT_GRAPH* const graph = constraint_graph();
    RTM_ASSERT(this->drix_slot_mgr() != nullptr);
    const RTM_DRIX_SLOT_MGR& drix_slot_mgr = *this->drix_slot_mgr();
    const RNL_NETLIST* rnl = rnl_netlist();
    const bool forward = direction == 0;
    const char* dir_word = l_direction_word(direction);

    if (rtm_ta_dump()) {
        const std::string start = l_name(rnl_original_node, rnl);
        const std::string other = l_name(rnl_other_node, rnl);
        RTM_DBG::msg("Add %s heuristic constraints: %s: %s %s %s, base slack %d, starting delay %d", kind, dir_word,
                     forward ? start.c_str() : other.c_str(), forward ? "to" : "back from",
                     forward ? other.c_str() : start.c_str(), base_slack.m_slack, starting_delay);
        if (rtm_ta_extra_verbose()) dump_constraint_history_vec(history, rnl, "History:");
    }

    RTM_ASSERT(drix_slot_mgr.is_node_keeper_site(rnl_original_node));
    RTM_ASSERT(drix_slot_mgr.is_node_keeper_site(rnl_other_node));
    const RTM_DRIX_SLOT original_slot(RTM_DRIX_NODE_TRAIT_KEEPER, rnl_original_node, drix_slot_mgr);
    const RTM_DRIX_SLOT other_slot(RTM_DRIX_NODE_TRAIT_KEEPER, rnl_other_node, drix_slot_mgr);
    RTM_ASSERT(dont_touch != nullptr);
    // The far register is the one that would move to the cut, so a don't-touch mark or a pin there
    // rules out every cut of this path at once.
    if (dont_touch->is_dont_touch(other_slot) || rnl_other_node.is_pin()) {
        RTM_DBG::msg_if(rtm_ta_dump_channel(), "Skip heuristics because DT or pin on %s",
                        l_tdb_name(rnl_other_node, rnl).c_str());
        return;
    }

    // The far node captures in a forward walk and launches in a backward one. Taking the early
    // clock for a capture and the late clock for a launch gives the pessimistic side of a setup
    // check.
    const TDB_MAXMIN maxmin = forward ? TDB_MIN : TDB_MAX;
    const bool start_holds_register = rnl_original_node.is_keeper() && (original_slot.get_type() == RTM_NODE_TYPE_FF ||
                                                                        original_slot.is_drix_pre_placed());
    const bool other_is_keeper_kind = rnl_other_node.is_keeper();

    // An existing keeper is asked for the clock delay of its own timing node. A mere site has no
    // clocked node, so the clock map estimates the delay for its slot.
    int clk_other = NO_DELAY;
    if (other_is_keeper_kind) {
        const TDB_NODE* tdb_other = l_tdb_node(rnl_other_node);
        clk_other = tdb_other != nullptr ? get_clock_delay(tdb_other, maxmin, setup) : NO_DELAY;
    } else {
        clk_other = get_clock_map_delay(clock_source, other_slot, maxmin, setup);
    }
    const bool cross_sector = CFG::RTM_HEURISTIC_CONSTRAINTS_CROSS_SECTOR_CHECK.m_value;
    const int sector_other = cross_sector ? get_sector_clock_re_gid_from_slot(clock_source, other_slot) : -1;

    // The guard is added to the slack, so a larger guard makes cuts look better and ends the walk
    // sooner. It is kept in 64 bits because the loop may keep adding to it.
    int64_t guard = CFG::RTM_HEURISTIC_GUARDBAND.m_value;
    if (clk_other == NO_DELAY) {
        RTM_DBG::msg_if(rtm_ta_dump_channel(), "Skip heuristics because no clock delay number for %s",
                        l_name(rnl_other_node, rnl).c_str());
        return;
    }
    int t_other = 0;
    // A far end that is only a site has no register delay to give back, so t_other stays 0 and the
    // extra guard is always added. For a real keeper the extra guard depends on the start being a
    // mere site or on the caller, as in the internal walk, asking for it.
    if (!other_is_keeper_kind) {
        guard += CFG::RTM_EXTRA_HEURISTIC_CONSTRAINTS_GUARDBAND.m_value;
    } else {
        t_other = get_drix_tco_or_tsu(rnl_other_node, !forward, setup_corner_idx);
        if (t_other == NO_DELAY) {
            // Without the far register's own delay no cut can be estimated.
            RTM_DBG::msg_if(rtm_ta_dump_channel(), "Skip heuristics because no register delay number for %s",
                            l_name(rnl_other_node, rnl).c_str());
            return;
        }
        if (!rnl_original_node.is_keeper() || extra_guardband)
            guard += CFG::RTM_EXTRA_HEURISTIC_CONSTRAINTS_GUARDBAND.m_value;
    }

    // Holds the estimate of the last cut that counted, beginning with the uncut path. The
    // granularity test measures its step from here.
    int prev = base_slack.m_slack;
    const int span = history.empty() ? 0 : std::abs(history.front().m_delay - history.back().m_delay);
    // With a span of 1000 and a granularity of 10, a step below 100 counts as small. The divisor
    // is raised to at least 1, so a granularity of 0 does not divide by zero.
    const int granularity_step = span / std::max(m_heuristic_granularity, 1);
    // Without a table of minimum steps this keeps the lowest slack. A step is never negative and
    // so does not fall below it, which means no cut is dropped for being too close.
    RTM_SLACK min_step(NO_DELAY, requirement);
    if (m_min_heuristic_step.size() != 0) {
        // The table is indexed by super transfer, so an id outside it ends the process before the
        // access.
        if (!(m_min_heuristic_step.size() > static_cast<size_t>(super_ct_id)) || super_ct_id < 0)
            l_internal_error("m_min_heuristic_step.size() > super_ct_id", __LINE__);
        min_step = m_min_heuristic_step[static_cast<size_t>(super_ct_id)];
    }
    // With a span of 1000 and an option value of 4, a cut may move the slack by at most 250 from
    // the base.
    const int fraction_limit = span / std::max(CFG::RTM_HEURISTIC_MAX_FRACTION_OF_PATH.m_value, 1);
    const bool use_clock_map = CFG::RTM_HEURISTIC_CONSTRAINTS_USING_CLOCK_MAP.m_value;

    // The decrement sits in the test, so the unsigned index never wraps: with 5 entries and a
    // bound of 2 the walk visits 4, 3, 2, and an empty history gives no pass.
    for (size_t idx = history.size(); idx-- > history_lower_bound;) {
        const size_t i = idx;
        const RNL_NODE_P h = history[i].m_node;

        // 1-2: cut points are registerable keeper sites; timing nodes only
        // for the all-paths search.
        if (!CFG::RTM_ALL_PATHS_HEURISTIC_CONSTRAINTS.m_value) {
            const TDB_NODE* t = l_tdb_node(h);
            if (t != nullptr && rtm_is_timing_node(t)) continue;
        }
        if (!drix_slot_mgr.is_node_keeper_site(h) || !drix_slot_mgr.is_registerable(RTM_DRIX_NODE_TRAIT_KEEPER, h))
            continue;
        const RTM_DRIX_SLOT intermediate_slot(RTM_DRIX_NODE_TRAIT_KEEPER, h, drix_slot_mgr);

        // 3-4: clock delay at the cut and the skew to the far node.
        const int clk_new = get_clock_map_delay(clock_source, intermediate_slot, maxmin, setup);
        // This drops the cut even when skew is not used, because a slot without a clock number for
        // this source gives no estimate.
        if (clk_new == NO_DELAY) continue;
        int64_t skew = 0;
        // A later clock at a new capture register adds slack, and so does an earlier clock at a
        // new launch register. With 520 at the cut and 500 at the far node, the skew is +20
        // forward and -20 backward.
        if (use_clock_map) skew = forward ? int64_t(clk_new) - clk_other : int64_t(clk_other) - clk_new;

        // 5: a cut in another sector-clock region raises the running guard.
        if (cross_sector) {
            const int intermediate_spine_clock_re = get_sector_clock_re_gid_from_slot(clock_source, intermediate_slot);
            // Two lookups in the clock map must name the same region for a slot; if they disagree,
            // the region comparison below would mean nothing, so the process ends.
            if (intermediate_spine_clock_re != get_spine_tap_re(clock_source, intermediate_slot))
                l_internal_error(
                    "intermediate_spine_clock_re == clock_map->get_spine_tap_re( tdb_netlist, clock_oterm, "
                    "intermediate_slot)",
                    __LINE__);
            // The addition stays in force for the cuts that follow. From a guard of 20 with 5 for
            // each crossing, the third cut in another region is estimated with 35.
            if (intermediate_spine_clock_re != sector_other)
                guard += CFG::RTM_HEURISTIC_CONSTRAINTS_CROSS_SECTOR_GUARDBAND.m_value;
        }

        // 6: the delay the cut removes and the new register's own delay.
        int d = 0;
        int t_new = 0;
        bool dont_count_last_edge = false;
        if (forward) {
            // At a register location whose node is not itself a register, the forward walk leaves
            // out the last edge and reads the delay one entry earlier. With 650 at the earlier
            // entry and 700 at this one, d is 650. The entry before must exist, even if it lies
            // below the walk's lower bound.
            dont_count_last_edge = intermediate_slot.get_type() == RTM_NODE_TYPE_FF && !h.is_reg();
            RTM_ASSERT(!dont_count_last_edge || i > 0);
            d = dont_count_last_edge ? history[i - 1].m_delay : history[i].m_delay;
            // The cut takes over the role of the far node, so the same kind of delay is charged
            // for it: setup time forward, clock-to-output backward.
            t_new = get_drix_tco_or_tsu(h, false, setup_corner_idx);
        } else {
            d = history[i].m_delay;
            t_new = get_drix_tco_or_tsu(h, true, setup_corner_idx);
        }
        // A cut whose register delay is unknown cannot be estimated.
        if (t_new == NO_DELAY) continue;

        // 7-8: estimated slack; the walk ends at the first uncritical cut.
        const int new_slack =
            l_saturate(int64_t(base_slack.m_slack) + starting_delay - d + t_other - t_new + skew + guard);
        // The cut gives back the delay beyond it and the far register's own delay, and pays for
        // the new register. Base -200, starting delay 1000, cut at 700, t_other 50, t_new 60, skew
        // 10 and guard 20 give -200 + 300 + 50 - 60 + 10 + 20 = 120. The sum is formed in 64 bits
        // because base_slack is widened first.
        const RTM_SLACK new_value(new_slack, requirement);
        // Cuts nearer the start remove still more delay, so the walk stops here instead of testing
        // them.
        if (!(new_value < heuristic_threshold)) break;

        // 9: extended filter.
        const char* mark = "";
        if (mark_extended) {
            // The starting delay separates the original path from the extension. A cut on the
            // original path shortens it and is dropped if its slack comes out below the base; a
            // cut in the extension lengthens it and is dropped if its slack comes out above. With
            // a starting delay of 1000 and a base of -200, a cut at 1300 that gives -500 is kept
            // and marked.
            if (history[i].m_delay <= starting_delay) {
                if (new_value < base_slack) continue;
            } else {
                if (new_value > base_slack) continue;
                mark = " (extended)";
            }
        }

        // The start node stays fixed, so a backward walk swaps the ends: the arc then runs from
        // the cut to the start.
        const RNL_NODE_P arc_src = forward ? rnl_original_node : h;
        const RNL_NODE_P arc_dst = forward ? h : rnl_original_node;
        const RTM_DRIX_SLOT& src_slot = forward ? original_slot : intermediate_slot;
        const RTM_DRIX_SLOT& dst_slot = forward ? intermediate_slot : original_slot;

        // 10: granularity.
        if (CFG::RTM_HEURISTIC_ENABLE_MIN_GRANULARITY.m_value) {
            const int step = l_saturate(std::llabs(int64_t(prev) - new_slack));
            const RTM_SLACK step_value(step, requirement);
            // A cut is dropped only when the step is small both against the path and against the
            // minimum for its transfer. prev is left alone, so small steps add up: from a base of
            // -200 with a step limit of 100, a cut at -150 is dropped and the next at -90 passes
            // with a step of 110.
            if (m_heuristic_granularity > 0 && step < granularity_step && step_value < min_step) {
                RTM_DBG::msg_if(rtm_ta_dump(), "Skipping %s %s%s heuristic: %d < %d && %s < %s: from %s to %s",
                                dir_word, kind, mark, step, granularity_step, step_value.get_string().c_str(),
                                min_step.get_string().c_str(), l_name(arc_src, rnl).c_str(),
                                l_name(arc_dst, rnl).c_str());
                continue;
            }
            RTM_DBG::msg_if(rtm_ta_dump(), "Including %s %s%s heuristic: %d >= %d || %s >= %s from %s to %s", dir_word,
                            kind, mark, step, granularity_step, step_value.get_string().c_str(),
                            min_step.get_string().c_str(), l_name(arc_src, rnl).c_str(), l_name(arc_dst, rnl).c_str());
        }

        // 11: path fraction.
        if (CFG::RTM_HEURISTIC_USE_MAX_FRACTION_OF_PATH.m_value) {
            // This distance is measured from the base slack and not from the last cut. Exceeding
            // the limit ends the walk, so cuts nearer the start are not tried even if skew would
            // bring one back within it.
            const int total = l_saturate(std::llabs(int64_t(base_slack.m_slack) - new_slack));
            if (total > fraction_limit) {
                RTM_DBG::msg_if(rtm_ta_dump(), "Stopping %s %s%s heuristic: %d < %d: from %s to %s", dir_word, kind,
                                mark, fraction_limit, total, l_name(arc_src, rnl).c_str(),
                                l_name(arc_dst, rnl).c_str());
                break;
            }
            RTM_DBG::msg_if(rtm_ta_dump(), "Continuing %s %s%s heuristic: %d >= %d: from %s to %s", dir_word, kind,
                            mark, fraction_limit, total, l_name(arc_src, rnl).c_str(), l_name(arc_dst, rnl).c_str());
        }

        // 12: a bypassed register behind a start register gets no arc.
        if (start_holds_register && !h.is_keeper() &&
            (intermediate_slot.get_type() == RTM_NODE_TYPE_FF || intermediate_slot.is_drix_pre_placed())) {
            RTM_DBG::msg_if(rtm_ta_dump_channel(), "skipping heuristic constraint between FF %s and bypassed FF %s",
                            l_tdb_name(rnl_original_node, rnl).c_str(), l_name(h, rnl).c_str());
            // The cut gets no arc but still counts as the last one seen, so the granularity of the
            // next cut is measured from here.
            prev = new_slack;
            continue;
        }

        // 13: emit.
        if (rtm_ta_dump()) {
            // The dual graph edges are looked up for the log line alone; -1 means there is no
            // graph.
            const int src_edge = dual != nullptr ? dual->find_edge(src_slot) : -1;
            const int dst_edge = dual != nullptr ? dual->find_edge(dst_slot) : -1;
            RTM_DBG::msg("%s search resulted in %s%s heuristic timing arc (%d ==> %d[orig_slack] + %d[start_delay] - "
                         "%d[history[%s]] + %d[other_%s] - %d[new_%s] + %d[skew(%d,%d)] + %d[guard]) from node %s to "
                         "node %s; rdg_edge %d to %d",
                         dir_word, kind, mark, new_slack, base_slack.m_slack, starting_delay, d,
                         dont_count_last_edge ? "i-1" : "i", t_other, forward ? "tsu" : "tco", t_new,
                         forward ? "tsu" : "tco", static_cast<int>(skew), clk_other, clk_new, static_cast<int>(guard),
                         l_name(arc_src, rnl).c_str(), l_name(arc_dst, rnl).c_str(), src_edge, dst_edge);
        }
        // Each entry stores how many atoms of the shared list had been met when the path reached
        // it. A larger count would read past the end of the list, so it ends the process.
        if (!(history[i].m_num_skyhopable_atoms <= skyhop_atoms.size()))
            l_internal_error("history[i].get_num_skyhop_atoms() <= all_skyhop_atoms.size()", __LINE__);
        const int has_reg = history[i].m_num_reg;
        // An entry behind a register can come only from an extended history, so finding one with
        // the option off means the history is wrong.
        RTM_ASSERT((has_reg == 0) || m_extended_heuristics);
        RTM_ASSERT(graph != nullptr);
        // The arc carries just the atoms up to its cut: with five atoms in the list and a count of
        // 2, the first two go along.
        const ATOM_LIST atoms(skyhop_atoms.begin(), skyhop_atoms.begin() + history[i].m_num_skyhopable_atoms);
        graph->add_setup_constraint(src_slot.get_id(), dst_slot.get_id(), has_reg != 0, RBF_EDGE::HEURISTIC_SETUP,
                                    new_value, super_ct_id, atoms);
        // Reached only for cuts that were emitted; cuts dropped earlier, apart from the bypassed
        // registers above, leave the reference value unchanged.
        prev = new_slack;
    }
}

// ---------------------------------------------------------------------------
// Internal walk
// ---------------------------------------------------------------------------

void RTM_TIMING_ANALYSIS::add_internal_heuristic_timing_constraint_from_and_to(
    RNL_NODE_P rnl_original_node, RNL_NODE_P rnl_other_node, const CDB_ATOM_OTERM* clock_source, RTM_SLACK base_slack,
    int starting_delay, const RNL_HISTORY& history, size_t history_lower_bound, int direction, int super_ct_id,
    int requirement, RTM_SLACK setup_threshold, RTM_SLACK heuristic_threshold, ATOM_LIST skyhop_atoms,
    bool mark_extended)
{
    // Callers must check both options and the flow phase themselves; calling with any of them
    // wrong ends the process.
    if (!(CFG::RTM_HEURISTIC_CONSTRAINTS.m_value && CFG::RTM_INTERNAL_HEURISTIC_CONSTRAINTS.m_value &&
          !m_flow_state.is_in_early_rtm()))
        l_internal_error("RTM_CFG::RTM_HEURISTIC_CONSTRAINTS && RTM_CFG::RTM_INTERNAL_HEURISTIC_CONSTRAINTS && "
                         "!m_flow_state.is_in_early_rtm()",
                         __LINE__);
    if (history.empty()) return;

    TDB_CORNER* const setup = setup_corner();
    const unsigned long setup_corner_idx = setup_corner_index();
    const RTM_DONT_TOUCH_MGR* const dont_touch = dont_touch_mgr();
    RTM_ASSERT(this->drix_slot_mgr() != nullptr);
    const RTM_DRIX_SLOT_MGR& drix_slot_mgr = *this->drix_slot_mgr();
    const RNL_NETLIST* rnl = rnl_netlist();
    const bool forward = direction == 0;
    RTM_DBG::msg_if(rtm_ta_dump_channel(), "Adding inter-heuristic constraints for dir %s %s to %s",
                    l_direction_word(direction), l_name(rnl_original_node, rnl).c_str(),
                    l_name(rnl_other_node, rnl).c_str());

    const RTM_DRIX_SLOT other_slot(RTM_DRIX_NODE_TRAIT_KEEPER, rnl_other_node, drix_slot_mgr);
    RTM_ASSERT(dont_touch != nullptr);
    // The far end must be an actual register here, and a don't-touch mark rules it out, so none of
    // the inner starts is tried.
    if (dont_touch->is_dont_touch(other_slot) || !rnl_other_node.is_reg()) {
        RTM_DBG::msg_if(rtm_ta_dump_channel(), "Skip heuristics because DT or pin on %s",
                        l_name(rnl_other_node, rnl).c_str());
        return;
    }

    // This is the reverse of the choice in the plain walk, because here it is the start node that
    // is replaced: it launches in a forward walk and captures in a backward one.
    const TDB_MAXMIN maxmin = forward ? TDB_MAX : TDB_MIN;
    int clk_orig = NO_DELAY;
    if (rnl_original_node.is_keeper()) {
        const TDB_NODE* original_node = l_tdb_node(rnl_original_node);
        RTM_ASSERT(original_node != nullptr);
        clk_orig = get_clock_delay(original_node, maxmin, setup);
    } else {
        const RTM_DRIX_SLOT original_slot(RTM_DRIX_NODE_TRAIT_KEEPER, rnl_original_node, drix_slot_mgr);
        clk_orig = get_clock_map_delay(clock_source, original_slot, maxmin, setup);
    }
    if (clk_orig == NO_DELAY) {
        RTM_DBG::msg_if(rtm_ta_dump_channel(), "Skip internal heuristics because no clock delay number for %s",
                        l_name(rnl_original_node, rnl).c_str());
        return;
    }

    const bool use_clock_map = CFG::RTM_HEURISTIC_CONSTRAINTS_USING_CLOCK_MAP.m_value;
    // The last entry is left out as a start, so at least one entry always remains for the plain
    // walk to cut.
    for (size_t k = 0; k + 1 < history.size(); ++k) {
        // Inner starts are taken only from the part of the path before the first crossed register;
        // later entries belong to an extension.
        if (history[k].m_num_reg > 0) break;
        const RNL_NODE_P h = history[k].m_node;
        if (!drix_slot_mgr.is_node_keeper_site(h)) continue;
        const RTM_DRIX_SLOT slot(RTM_DRIX_NODE_TRAIT_KEEPER, h, drix_slot_mgr);
        // This mirrors the forward case of the plain walk. The cut is now the end being moved, so
        // it is the backward walk that leaves out the edge next to a register location.
        const bool dont_count_last_edge = !forward && slot.get_type() == RTM_NODE_TYPE_FF;
        if (dont_count_last_edge && k == 0) l_internal_error("!dont_count_last_edge || i > 0", __LINE__);
        const int d = dont_count_last_edge ? history[k - 1].m_delay : history[k].m_delay;
        const int clk_new = get_clock_map_delay(clock_source, slot, maxmin, setup);
        if (clk_new == NO_DELAY) continue;
        int64_t skew = 0;
        // Moving the launch to a point with an earlier clock adds slack, as does moving the
        // capture to a point with a later one. With 500 at the start and 480 at the cut, a forward
        // walk gains 20.
        if (use_clock_map) skew = forward ? int64_t(clk_orig) - clk_new : int64_t(clk_new) - clk_orig;
        // The cut replaces the start node and needs its kind of delay: clock-to-output forward,
        // setup time backward.
        const int t = get_drix_tco_or_tsu(h, forward, setup_corner_idx);
        // A cut point whose register delay is unknown cannot start a path.
        if (t == NO_DELAY) continue;
        const RTM_SLACK derived_base(
            l_saturate(int64_t(base_slack.m_slack) + d + skew - t + CFG::RTM_HEURISTIC_GUARDBAND.m_value),
            base_slack.m_relationship);
        // The remaining entries keep their accumulated delays, so the starting delay is passed on
        // unchanged. Leaving out skew, register delay and guard, base -200 and an inner start at
        // 300 give 100; a cut at 700 then gives 100 + 1000 - 700 = 400, the slack of a path of 400
        // instead of 1000.
        const RNL_HISTORY rest(history.begin() + static_cast<std::ptrdiff_t>(k + 1), history.end());
        // The bound is shifted with the cut-off front: bound 5 at k = 2 becomes 2, the same entry
        // as before. A bound inside the removed part becomes 0.
        const size_t lower = history_lower_bound < k + 1 ? 0 : history_lower_bound - (k + 1);
        // The flag before mark_extended asks for the extra guard, whatever kind of node the inner
        // start is.
        add_heuristic_timing_constraint_from_and_to(
            h, rnl_other_node, clock_source, "internal", rest, lower, derived_base, starting_delay, direction,
            super_ct_id, requirement, setup_threshold, heuristic_threshold, skyhop_atoms, true, mark_extended);
    }
    RTM_DBG::msg_if(rtm_ta_dump_channel(), "Done adding inter-heuristic constraints");
}

// ---------------------------------------------------------------------------
// Extended walk
// ---------------------------------------------------------------------------

void RTM_TIMING_ANALYSIS::add_extended_heuristic_timing_constraint_from_and_to(
    RNL_NODE_P rnl_original_node, RNL_NODE_P rnl_other_node, RNL_EDGE_P last_edge, const CDB_ATOM_OTERM* clock_source,
    RNL_HISTORY& history, int direction, int super_ct_id, int requirement, ATOM_LIST& skyhop_atoms)
{
    (void)clock_source;
    // Early in the flow this walk is not allowed, so the caller has to test the phase and the
    // option before calling.
    if (!(CFG::RTM_HEURISTIC_CONSTRAINTS.m_value && !m_flow_state.is_in_early_rtm()))
        l_internal_error("RTM_CFG::RTM_HEURISTIC_CONSTRAINTS && !m_flow_state.is_in_early_rtm()", __LINE__);
    RTM_ASSERT(m_extended_heuristics);
    const RTM_DONT_TOUCH_MGR* const dont_touch = dont_touch_mgr();
    const RTM_DUAL_GRAPH* const dual = dual_graph();
    RTM_ASSERT(this->drix_slot_mgr() != nullptr);
    const RTM_DRIX_SLOT_MGR& drix_slot_mgr = *this->drix_slot_mgr();
    const RNL_NETLIST* rnl_netlist = this->rnl_netlist();
    if (!drix_slot_mgr.is_node_keeper_site(rnl_other_node))
        l_internal_error("m_flow_state.drix_slot_mgr().is_node_keeper_site(rnl_other_node)", __LINE__);
    RTM_ASSERT(rtm_is_timing_node(rnl_other_node, rnl_netlist));
    const bool forward = direction == 0;
    const int DIR_FORWARD = 0;
    const int dir = direction;

    // The two ends of the last edge as timing nodes.
    const RNL_NODE_P last_src = last_edge.get_src_node(rnl_netlist);
    const RNL_NODE_P last_dst = last_edge.get_dst_node(rnl_netlist);
    const TDB_NODE* last_edge_src_node = l_tdb_node(last_src);
    const TDB_NODE* last_edge_dst_node = l_tdb_node(last_dst);
    // The delay through the far register is later read from the two edges around it, so both ends
    // of the last edge need a timing node. History and atom list are untouched on this return.
    if (last_edge_src_node == nullptr || last_edge_dst_node == nullptr) {
        RTM_DBG::msg_if(rtm_ta_dump_channel(), "%s of edge %s does not have tdb node; skipping extended heuristics",
                        last_edge_src_node == nullptr ? "src" : "dst",
                        edge_string_name(last_edge, rnl_netlist).c_str());
        return;
    }
    const TDB_NODE* tdb_other_node = l_tdb_node(rnl_other_node);
    const TDB_NODE* tdb_original_node = l_tdb_node(rnl_original_node);
    RTM_ASSERT(tdb_other_node != nullptr);
    RTM_ASSERT(tdb_original_node != nullptr);
    // The last edge must be the one that touches the far node, at its destination forward and at
    // its source backward; otherwise the passage delay would belong to a different register.
    RTM_ASSERT((dir == DIR_FORWARD ? last_edge_dst_node : last_edge_src_node) == tdb_other_node);

    // The last entry gives the delay of the path up to the far node, and the new entries are
    // counted on from it.
    const int starting_delay = history.empty() ? 0 : history.back().m_delay;
    if (rtm_ta_dump()) {
        const std::string start = l_name(rnl_original_node, rnl_netlist);
        const std::string other = l_name(rnl_other_node, rnl_netlist);
        RTM_DBG::msg("Extended heuristics: %s: %s %s %s, starting delay %d", l_direction_word(direction),
                     forward ? start.c_str() : other.c_str(), forward ? "to" : "back from",
                     forward ? other.c_str() : start.c_str(), starting_delay);
    }

    // The far slot must let the path run on through its register.
    const RTM_DRIX_SLOT other_slot(RTM_DRIX_NODE_TRAIT_KEEPER, rnl_other_node, drix_slot_mgr);
    RTM_ASSERT(dont_touch != nullptr);
    const bool dt = dont_touch->is_dont_touch(other_slot);
    const bool movable = rtm_is_extensible_slot_type(other_slot.get_type());
    const bool is_virtual = l_is_ff_virtual(other_slot);
    const int rdg_edge = dual != nullptr ? dual->find_edge(other_slot) : -1;
    // A slot without an edge in the dual graph gives -1, which fails the test for 0 below just as
    // a positive minimum does.
    const int min_reg = rdg_edge >= 0 ? dual->get_edge(static_cast<unsigned int>(rdg_edge)).get_reg_min() : -1;
    // Running on through the register assumes that it can be left out here. A fixed, unmovable or
    // virtual slot, or an edge with a register minimum other than 0, does not allow that, and the
    // path stays as it was.
    if (dt || !movable || is_virtual || min_reg != 0) {
        RTM_DBG::msg_if(rtm_ta_dump_channel(), "Skipping dt %c movable %c virtual %c min_reg %d", dt ? 'Y' : 'N',
                        movable ? 'Y' : 'N', is_virtual ? 'Y' : 'N', min_reg);
        return;
    }

    // The next worst edge behind the far register.
    const TDB_EDGE* next_edge =
        get_worst_edge(tdb_other_node, direction, false, static_cast<unsigned int>(super_ct_id), requirement, true)
            .first;
    // The search is limited to the same super transfer and requirement, so a register with other
    // paths behind it can still be a dead end.
    if (next_edge == nullptr) {
        RTM_DBG::msg_if(rtm_ta_dump_channel(), "Hit dead-end from %s, so stopping",
                        l_tdb_name(rnl_other_node, rnl_netlist).c_str());
        return;
    }
    const TDB_EDGE* last_tdb_edge = last_edge.get_tdb_edge(rnl_netlist);
    int tdq = 0;
    const bool no_passage = other_slot.get_type() == RTM_NODE_TYPE_ITERM || other_slot.get_type() == RTM_NODE_TYPE_RE ||
                            (other_slot.get_type() == RTM_NODE_TYPE_FF && other_slot.is_drix_placeholder()) ||
                            last_tdb_edge == nullptr;
    // The delay is taken from the edge entering the register to the edge leaving it. A backward
    // walk meets them in reverse, hence the swapped arguments. Without such a passage the
    // extension joins on with a delay of 0.
    if (!no_passage) tdq = forward ? get_tdq_delay(last_tdb_edge, next_edge) : get_tdq_delay(next_edge, last_tdb_edge);

    const TDB_NETLIST* tdb = tdb_netlist();
    const TDB_NODE* next_node = forward ? next_edge->get_dst_node(tdb) : next_edge->get_src_node(tdb);
    if (next_node == nullptr) {
        RTM_DBG::msg_if(rtm_ta_dump_channel(), "No next node; skipping");
        return;
    }

    // The worst path on from the next edge, every entry behind one register.
    RNL_HISTORY extension;
    // The search works on a copy, so a failed search cannot leave atoms in the caller's list that
    // no history entry accounts for.
    ATOM_LIST atoms = skyhop_atoms;
    bool found = false;
    if (rnl_netlist != nullptr && rnl_netlist->is_rtm_based()) {
        // The netlist kind decides which search runs; both results are copied into one history
        // type, so the code after this branch does not depend on it.
        RTM_HISTORY out;
        found = get_worst_setup_path_with_rtm_netlist(tdb_original_node, direction, super_ct_id, requirement, next_edge,
                                                      out, 1, atoms) != nullptr;
        if (found) copy_history(extension, out);
    } else {
        TDB_HISTORY out;
        found = get_worst_setup_path_with_tdb_netlist(tdb_original_node, direction, super_ct_id, requirement, next_edge,
                                                      out, 1, atoms) != nullptr;
        if (found) copy_history(extension, out);
    }
    if (!found) {
        // The atom list keeps matching the history that is kept.
        RTM_DBG::msg_if(rtm_ta_dump_channel(), "problem traversing RTM REs for extended heuristics; giving up");
        return;
    }
    // From here on the result is committed: the atom list is replaced first, and the entries that
    // refer to it follow.
    skyhop_atoms = std::move(atoms);
    if (!extension.empty()) {
        // The first new entry lands one register passage behind the old end. With a starting delay
        // of 1000, a first entry at 80 and a passage of 30, the offset is 950, so that entry
        // becomes 1030 and a later one at 300 becomes 1250. Delays therefore go on from the old
        // end, which is how the plain walk tells extension entries apart.
        const int64_t offset = int64_t(starting_delay) - extension.front().m_delay + tdq;
        history.reserve(history.size() + extension.size());
        for (RNL_HISTORY_INFO e : extension) {
            e.m_delay = l_saturate(e.m_delay + offset);
            history.push_back(e);
        }
    }
    RTM_DBG::msg_if(rtm_ta_dump_channel(), "Extended heuristics with %lu new entries",
                    static_cast<unsigned long>(extension.size()));
}
