// Keepers with hold violations in the router's first call, and the
// registers that feed an A2C-locked routing-fabric register.
//
// The stand-in host gives an edge's delays as (max rise, min rise, max fall,
// min fall) and stores a register's hold in the minimum delays as
// "tdb_global_hold_reduction" - hold. The micro-hold override writes the
// two minimum delays and keeps the two maximum ones; the restore writes back
// the minimum delays exactly as read.
#include <algorithm>
#include <utility>
#include <vector>

#include "host/cfg/cfg.h"
#include "host/msg/msg.h"
#include "host/sta/tdc_accessories.h"
#include "host/tdb/tdb_corner_manager.h"
#include "host/tdb/tdb_netlist.h"
#include "rtm/config/rtm_assert.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_dbg.h"
#include "rtm/config/rtm_ksf.h"
#include "rtm/prediction/rtm_racad_restrictions.h"
#include "rtm/prediction/rtm_racad_retiming_prediction.h"

namespace {

using CFG = RTM_CFG;
using PREDICTION = RTM_RACAD_RETIMING_PREDICTION;

constexpr int l_no_delay = static_cast<int>(0x80000001u);
// An override setting of this value means that the registers keep their own hold.
constexpr int l_no_override = 999999;
constexpr int l_max_fanin_search_depth = 10;
constexpr int l_max_single_path_steps = 3;

// Read once during static initialization, so a later change of the setting does not reach this
// file.
const int s_hold_reduction = ::cfg_get_int_value("tdb_global_hold_reduction", 0);

[[noreturn]] void l_internal_error(const char* text, int line)
{
    MSG_INTERNAL_ERROR::report(text, "RTM", __FILE__, line);
}

// The minimum-delay corner, whose guardband is the smaller one.
bool l_is_min_corner(const TDB_TIMING_MODEL& model) { return model.get_corner_name() == "fast"; }

}  // namespace

// Reruns the timing analysis per corner and puts keepers with failing hold slack in the
// router-only don't-touch set, except where simple depop registers account for the failure. The
// depop map must be filled beforehand. The second part adds the registers that feed A2C-locked
// ones; it too is skipped when the first condition returns early.
void PREDICTION::identify_registers_with_hold_violations()
{
    RACAD_PROFILE_BIN bin("identify_registers_with_hold_violations", "RTM", 0x7FFFFEFFu);
    if (!m_object_ptrs.m_ksf->m_optimize_hold || !m_constraint_keepers_with_hold_failures ||
        m_num_calls_in_router != 1)
        return;
    if (!m_extra_dont_touch_regs_for_router_only.empty())
        l_internal_error("m_extra_dont_touch_regs_for_router_only.empty()", __LINE__);
    TDC_ACCESSORIES* tdc = tdc_get_accessories();
    if (tdc == nullptr) l_internal_error("tdc", __LINE__);
    m_tdb_netlist = tdc->get_tdb_netlist();
    TDB_CORNER_MANAGER* corners = m_tdb_netlist->get_corner_manager();
    RTM_ASSERT(corners != nullptr);

    // A copy, because the loop changes the current corner and the entry one has to be set again
    // afterwards.
    const TDB_TIMING_MODEL entry_model = corners->get_current_corner();
    RTM_DBG::msg("Current tdb_timing_model: %s", entry_model.get_debug_string().c_str());
    // Marks add up over the corners: a keeper failing in several of them is one entry in the set
    // but counts in each corner's #DT, so those numbers can sum to more than the final size.
    const std::vector<TDB_TIMING_MODEL> models = CFG::RTM_RACAD_RUN_HOLD_ON_NON_DEFAULT_SLOW_CORNERS.m_value
                                                     ? corners->get_loaded_timing_models()
                                                     : std::vector<TDB_TIMING_MODEL>{entry_model};
    RTM_DBG::msg("Num of timing corners to be run for hold analysis: %lu", static_cast<unsigned long>(models.size()));

    const int guardband = CFG::RTM_RACAD_HOLD_FAILURES_GUARDBAND.m_value;
    const int uth = CFG::RTM_RACAD_HACK_DRIX_UTH_FOR_HOLD_ANALYSIS.m_value;
    for (const TDB_TIMING_MODEL& model : models) {
        corners->change_corner(model);
        // Edge -> its two minimum delays as read.
        KTL_HASH_LITE<TDB_EDGE*, std::pair<int, int>> saved;
        if (uth != l_no_override) {
            // The edge stores reduction minus hold: with a reduction of 20 and a uth of 50 it gets
            // -30. The no-delay marker is passed through unchanged, since subtracting -2147483647
            // from a positive reduction would overflow an int.
            const int host_hold = uth == l_no_delay ? l_no_delay : s_hold_reduction - uth;
            const TDB_CORNER* corner = m_tdb_netlist->get_current_internal_corner();
            for (const auto& entry : m_depop_drix_tdb_nodes) {
                if (entry.second != RACAD_SIMPLE_DEPOP_DRIX_REG) continue;
                const TDB_NODE* node = m_tdb_netlist->get_node(entry.first);
                if (node == nullptr) continue;
                for (TDB_EDGE_ITER it = node->begin_synch_edges(); it != TDB_NODE::end_edges(); ++it) {
                    TDB_EDGE* edge = *it;
                    int max_rise, min_rise, max_fall, min_fall;
                    edge->get_4_delays(max_rise, min_rise, max_fall, min_fall, corner);
                    // Has to come before set_4_delays, as the restore needs the two minimum delays
                    // as they were.
                    saved.insert(edge, std::make_pair(min_rise, min_fall));
                    edge->set_4_delays(max_rise, host_hold, max_fall, host_hold, corner);
                }
            }
            RTM_DBG::msg("Change %u simple depop DRIX to have uth=%d", saved.size(), uth);
        }

        // Both calls must sit between override and restore: the slacks judged below then reflect
        // the replaced hold values, although the edges have their own delays back by that time.
        m_racad_timing_analysis->perform_racad_timing_analysis(false, false);
        m_racad_timing_analysis->update_tdb_edges_wc_slack(false);

        if (!saved.empty()) {
            const TDB_CORNER* corner = m_tdb_netlist->get_current_internal_corner();
            for (const auto& entry : saved) {
                int max_rise, min_rise, max_fall, min_fall;
                // Read again so that the maximum delays can be written back unchanged, as
                // set_4_delays takes all four values at once.
                entry.first->get_4_delays(max_rise, min_rise, max_fall, min_fall, corner);
                entry.first->set_4_delays(max_rise, entry.second.first, max_fall, entry.second.second, corner);
            }
            RTM_DBG::msg("Restore %u simple depop DRIX to have original uth value", saved.size());
        }

        const int corner_guardband =
            l_is_min_corner(model) ? CFG::RTM_RACAD_MIN_CORNER_HOLD_FAILURES_GUARDBAND.m_value : guardband;
        RTM_DBG::msg("Find hold failures at corner: %s, GB = %d", model.get_debug_string().c_str(), corner_guardband);
        int num_dt = 0, ignored_drix = 0, ignored_src = 0, ignored_dst = 0;
        for (int i = 0; i < m_tdb_netlist->get_node_count(); ++i) {
            const TDB_NODE* node = nullptr;
            if (!rtm_racad_is_live_node(m_tdb_netlist, i, node) || !node->is_keeper()) continue;
            const int back = get_wc_slack_from_tdb_node(node, BACKWARD);
            const int fwd = get_wc_slack_from_tdb_node(node, FORWARD);
            if (std::min(back, fwd) >= corner_guardband) continue;
            if (is_tdb_node_simple_depop_drix_reg(i)) {
                ++ignored_drix;
                continue;
            }
            // A failing fanout marks the keeper unless its single path ends in a simple depop
            // register. In that case a passing fanin ends the matter and a failing one is
            // searched. With a guardband of 0, a keeper with fwd -10 and back 40 that drives just
            // such a register is ignored; with back -5 the fanin decides. If the fanout passes, a
            // failing fanin is searched as well.
            bool mark = false;
            bool search_fanin = false;
            if (fwd < guardband) {
                if (!is_tdb_node_only_drive_to_depop_reg(node))
                    mark = true;
                else if (back >= guardband)
                    ++ignored_dst;
                else
                    search_fanin = true;
            } else if (back < guardband) {
                search_fanin = true;
            }
            if (search_fanin) {
                if (recursive_search_for_non_depop_reg_fanin_hold_failure(node, 0))
                    mark = true;
                else
                    ++ignored_src;
            }
            if (mark) {
                m_extra_dont_touch_regs_for_router_only.insert(i);
                ++num_dt;
            }
        }
        RTM_DBG::msg("%s: #DT = %d (ignored: drix-reg=%d src-drix=%d dst-drix=%d)", model.get_debug_string().c_str(),
                     num_dt, ignored_drix, ignored_src, ignored_dst);
    }
    // The entry corner is put back for the code that follows; the timing analysis is not rerun
    // here.
    corners->change_corner(entry_model);
    RTM_DBG::msg("Number of registers that are marked as dont touch due to hold violations = %u",
                 m_extra_dont_touch_regs_for_router_only.size());

    if (!CFG::RTM_RACAD_CONSTRAINT_KEEPERS_DRIVING_A2C_LOCKED_DRIX_FOR_ROUTER.m_value) return;
    int drivers = 0;
    for (const auto& entry : m_depop_drix_tdb_nodes) {
        if (entry.second != RACAD_A2C_LOCKED_DRIX_REG) continue;
        const TDB_NODE* drix_node = m_tdb_netlist->get_node(entry.first);
        if (drix_node == nullptr || !drix_node->is_keeper())
            l_internal_error("drix_node && drix_node->is_keeper()", __LINE__);
        // The driver search follows single-input chains alone; this also ensures that there is a
        // first edge to dereference.
        if (drix_node->deprecated_synch_edges_size() != 1) continue;
        const TDB_NODE* current = drix_node;
        // Three edges at most: a register behind two single-input nodes is reached in the last
        // step, one behind three such nodes is not.
        for (int step = 0; step < l_max_single_path_steps; ++step) {
            const TDB_EDGE* edge = *current->begin_synch_edges();
            if (edge == nullptr) l_internal_error("edge", __LINE__);
            const TDB_NODE* next_node = edge->get_src_node();
            if (next_node == nullptr) l_internal_error("next_node", __LINE__);
            if (next_node->is_reg()) {
                // A simple depop driver is left unmarked, yet the search ends at it, since
                // registers further back do not drive the locked one directly.
                if (!is_tdb_node_simple_depop_drix_reg(next_node->get_id())) {
                    m_extra_dont_touch_regs_for_router_only.insert(next_node->get_id());
                    ++drivers;
                }
                break;
            }
            if (next_node->deprecated_synch_edges_size() != 1) break;
            current = next_node;
        }
    }
    RTM_DBG::msg("Number of registers that are marked as dont touch as they are driving a2c-locked DRIX reg = %d",
                 drivers);
}

// Forward counterpart of the driver search: follows a chain of single fanouts for up to three
// edges and tells whether it ends in a simple depop register. Null, a node that is no register and
// a fanout of zero or several give false, upon which the hold pass marks the keeper.
bool PREDICTION::is_tdb_node_only_drive_to_depop_reg(const TDB_NODE* node) const
{
    if (node == nullptr || !node->is_reg() || node->fanout_edges_size() != 1) return false;
    const TDB_NODE* current = node;
    for (int step = 0; step < l_max_single_path_steps; ++step) {
        const TDB_EDGE* edge = *current->begin_fanout();
        if (edge == nullptr) l_internal_error("edge", __LINE__);
        const TDB_NODE* next_node = edge->get_dst_node();
        if (next_node == nullptr) l_internal_error("next_node", __LINE__);
        if (next_node->is_reg()) return is_tdb_node_simple_depop_drix_reg(next_node->get_id());
        if (next_node->fanout_edges_size() != 1) return false;
        current = next_node;
    }
    // No register within three edges counts as a no, so the keeper is marked and not ignored.
    return false;
}

// Follows failing incoming edges back and returns true once one leads to a keeper that is not a
// simple depop register. The caller passes depth 0, which exempts the start itself from the keeper
// test. There is no visited set: a node shared by several paths is searched once per path, and the
// depth limit ends loops.
bool PREDICTION::recursive_search_for_non_depop_reg_fanin_hold_failure(const TDB_NODE* node, int depth) const
{
    if (depth > 0) {
        if (node->is_keeper()) return !is_tdb_node_simple_depop_drix_reg(node->get_id());
        // At ten edges without a keeper the search gives up and answers true, which marks the
        // start as don't-touch rather than missing a real failure.
        if (depth == l_max_fanin_search_depth) return true;
    }
    const int guardband = CFG::RTM_RACAD_HOLD_FAILURES_GUARDBAND.m_value;
    for (TDB_EDGE_ITER it = node->begin_synch_edges(); it != TDB_NODE::end_edges(); ++it) {
        const TDB_EDGE* edge = *it;
        const int slack = edge->get_wc_slack();
        // The markers never count as failing.
        if (slack == static_cast<int>(0x80000001u) || slack == 0x7FFFFFFF || slack >= guardband) continue;
        const TDB_NODE* src = edge->get_src_node();
        if (src != nullptr && recursive_search_for_non_depop_reg_fanin_hold_failure(src, depth + 1)) return true;
    }
    // Reached when each failing path ended at simple depop registers or ran out of failing edges;
    // the hold pass then counts the keeper as ignored.
    return false;
}
