// Depopulation tests of a register's neighbourhood: topology, k-aware
// routing and placement quality.
#include <cmath>
#include <string>

#include "host/cdb/cdb_atom.h"
#include "host/cfg/cfg.h"
#include "host/cut/cut_atom_util.h"
#include "host/cut/cut_signal_util.h"
#include "host/lutil/lutil_atom.h"
#include "host/tdb/tdb_netlist.h"
#include "rtm/config/rtm_assert.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_file_init.h"
#include "rtm/config/rtm_misc.h"
#include "rtm/depop/rtm_depop_util.h"
#include "rtm/depop/rtm_depopulation.h"

// Decides whether one register may move to a routing-register location, judged by its driver, its
// loads, its clocks, its regions and its timing. The topology test runs a chain of checks and
// stops at the first that fails, leaving that restriction's text in the reason. It calls the
// k-aware test when k-aware routing is not available. The quality test stands apart and weighs
// slack and placement distance from the timing netlist and the analytic positions. Most checks are
// switched by RTM_CFG values read at each call.
RTM_FILE_INIT();

namespace {

using CFG = RTM_CFG;
using DEPOP = RTM_DEPOPULATION;

void l_set(std::string& reason, DEPOP::RESTRICTION restriction) { reason = DEPOP::get_restriction_text(restriction); }

// A LUT-RAM input whose use by the register always needs k-aware routing,
// besides the write enable and the clear.
constexpr int l_lutram_input_42 = 42;

bool l_is_lut(const CDB_ATOM_NODE* atom) { return atom != nullptr && atom->is_lcell_comb(); }

// The range test relies on the port types from DATAIN to DATAH being numbered without a foreign
// type in between.
bool l_is_lut_data_input(int port_type) { return port_type >= DB_IPORT_DATAIN && port_type <= DB_IPORT_DATAH; }

// Same clock signal; a missing clock input never matches.
bool l_same_clock(const CDB_ATOM_ITERM* a, const CDB_ATOM_ITERM* b)
{
    return a != nullptr && b != nullptr && cut_get_signal_difference(a, b) == 0;
}

// A LUT-RAM input of type 35 driven like the register's clock.
bool l_lutram_clock_matches(const CDB_ATOM_NODE* lutram, const CDB_ATOM_ITERM* ff_clock)
{
    return l_same_clock(lutram->get_input_term_by_type(DB_IPORT_CLK0, 0), ff_clock);
}

// No position: negative, or none at all.
bool l_has_no_position(float v) { return !(v >= 0.0f); }

}  // namespace

// True for exactly one flattened sink. A null output, one with no sinks and one with two are all
// refused.
bool RTM_DEPOPULATION::is_oterm_valid_as_depopulation_marker(CDB_ATOM_OTERM* oterm) const
{
    return oterm != nullptr && oterm->has_fanout(CDB_TRAVERSE::FLATTEN) &&
           oterm->has_fanout_exactly(1, CDB_TRAVERSE::FLATTEN);
}

// The order of the checks decides which reason is reported when several apply, so moving one
// changes the report even where the verdict stays the same. The reason is not written on success,
// so callers should read it only after false.
bool RTM_DEPOPULATION::is_ff_topology_ok_for_drix_impl(CDB_ATOM_NODE* drv_atom, CDB_ATOM_NODE* ff, bool must_be_drix,
                                                       std::string& reason)
{
    RTM_ASSERT(drv_atom);
    // Catches a register that feeds itself, where drv_atom equals ff, and a ring of two, where A
    // drives B and B drives A. This holds for forced registers too, which is why it stands before
    // the must_be_drix exit.
    if (drv_atom->is_ff() && RTM_DEPOP_UTIL::get_driver_atom_of_register(drv_atom) == ff) {
        l_set(reason, RESTRICTION_SELF_LOOP);
        return false;
    }
    // A forced register skips every check below; only the loop test can refuse it.
    if (must_be_drix) return true;

    CDB_ATOM_ITERM* datain_iterm = RTM_DEPOP_UTIL::get_din_iterm_of_register(ff);
    CDB_ATOM_OTERM* driver_oterm = RTM_DEPOP_UTIL::get_driver_oterm_of_register(ff);
    // The LUT has this register as its sole sink, so the connection counts as dedicated within the
    // logic element.
    if (l_is_lut(drv_atom) && driver_oterm != nullptr && driver_oterm->has_fanout_exactly(1, CDB_TRAVERSE::FLATTEN)) {
        l_set(reason, RESTRICTION_BLE_DEDICATED_CONNECTION);
        return false;
    }
    if (!CFG::RTM_DEPOPULATE_MULTI_FANOUT.m_value) {
        RTM_ASSERT(datain_iterm != 0);
        // The output tested here is the one feeding the D input, not the register's own. A D input
        // without a source is refused as well, since the marker test returns false for null.
        if (!is_oterm_valid_as_depopulation_marker(datain_iterm->get_source(CDB_TRAVERSE::FLATTEN))) {
            l_set(reason, RESTRICTION_FANOUT_TOPOLOGY);
            return false;
        }
    }
    if (!CFG::RTM_DEPOPULATE_K_AWARE_IS_AVAILABLE.m_value) {
        // Set by the callee and used only to choose the reason; the register is refused in both
        // cases.
        bool drives_non_data_input = false;
        if (does_ff_atom_require_k_aware(ff, drives_non_data_input)) {
            l_set(reason, drives_non_data_input ? RESTRICTION_NON_DATA_INPUT_OF_LAB_FF : RESTRICTION_NEEDS_K_AWARE);
            return false;
        }
    }

    CDB_ATOM_OTERM* ff_oterm = RTM_DEPOP_UTIL::get_oterm_of_register(ff);
    const CDB_ATOM_ITERM* ff_clock = RTM_DEPOP_UTIL::get_iterm_clk_of_register(ff);
    const bool lut_only = CFG::RTM_DEPOPULATE_LUT_DRIVER_ONLY.m_value;
    const bool lab_ff_only = CFG::RTM_DEPOPULATE_BLE_FF_DRIVER_ONLY.m_value;
    const bool lut_or_lab_ff_only = CFG::RTM_DEPOPULATE_LUT_OR_BLE_FF_DRIVER_ONLY.m_value;
    // The three switches can be combined, and each one that is on must be satisfied. A register
    // without an output term has no load to judge and passes over the whole block.
    if ((lut_only || lab_ff_only || lut_or_lab_ff_only) && ff_oterm != nullptr) {
        if (!ff_oterm->has_fanout_exactly(1, CDB_TRAVERSE::FLATTEN)) {
            l_set(reason, RESTRICTION_MULTIPLE_FANOUTS);
            return false;
        }
        // The fanout of exactly one was checked just above, so the first sink is the only one and
        // stands for the whole load.
        const CDB_ATOM_ITERM* sink = ff_oterm->get_first_fanout(CDB_TRAVERSE::FLATTEN);
        const CDB_ATOM_NODE* snk_node = sink != nullptr ? sink->get_my_node() : nullptr;
        RTM_ASSERT(snk_node != 0);
        const bool lut_load = l_is_lut(snk_node);
        const bool lut_through_data = lut_load && l_is_lut_data_input(sink->get_port_type());
        if (lut_only && !lut_load) {
            l_set(reason, RESTRICTION_NOT_LUT_DRIVER);
            return false;
        }
        if (lab_ff_only && !rtm_atom_is_lab_ff(snk_node)) {
            // A LUT entered through a non-data input gets the more exact reason, although being no
            // logic-block register is what fails here.
            l_set(reason,
                  lut_load && !lut_through_data ? RESTRICTION_LUT_NON_DATA_INPUT : RESTRICTION_NOT_LAB_FF_DRIVER);
            return false;
        }
        if (lut_or_lab_ff_only && !lut_load && !rtm_atom_is_lab_ff(snk_node)) {
            l_set(reason, RESTRICTION_NOT_LUT_OR_LAB_FF_DRIVER);
            return false;
        }
        // Applies whichever of the three switches is on. With lut_only, for example, a LUT passes
        // the check above and is still refused here if the register enters it at a port outside
        // DATAIN to DATAH.
        if (lut_load && !lut_through_data) {
            l_set(reason, RESTRICTION_LUT_NON_DATA_INPUT);
            return false;
        }
        // The clock comparison treats a missing clock input as different, so an unclocked load is
        // refused too.
        if (CFG::RTM_DEPOPULATE_BLE_FF_SAME_CLOCK_DRIVER_ONLY.m_value && rtm_atom_is_lab_ff(snk_node) &&
            !l_same_clock(RTM_DEPOP_UTIL::get_iterm_clk_of_register(snk_node), ff_clock)) {
            l_set(reason, RESTRICTION_LAB_FF_LOAD_CLOCK);
            return false;
        }
        if (CFG::RTM_DEPOPULATE_BLE_FF_LUT_FF_SAME_CLOCK_DRIVER_ONLY.m_value && lut_load) {
            // Each LUT output in use feeds exactly one logic-block register
            // on the same clock.
            bool any_output = false;
            bool ok = true;
            for (const int type : {DB_OPORT_COMBOUT, DB_OPORT_SUMOUT}) {
                const CDB_ATOM_OTERM* lut_oterm = snk_node->get_output_term_by_type(type, 0);
                if (lut_oterm == nullptr) continue;
                any_output = true;
                // Counted per output: a LUT whose COMBOUT and SUMOUT each feed one register
                // passes, while one output feeding two registers fails.
                if (!lut_oterm->has_fanout_exactly(1, CDB_TRAVERSE::FLATTEN)) {
                    ok = false;
                    break;
                }
                const CDB_ATOM_ITERM* lut_sink = lut_oterm->get_first_fanout(CDB_TRAVERSE::FLATTEN);
                const CDB_ATOM_NODE* lut_fanout_node = lut_sink != nullptr ? lut_sink->get_my_node() : nullptr;
                RTM_ASSERT(lut_fanout_node != 0);
                if (!rtm_atom_is_lab_ff(lut_fanout_node) ||
                    !l_same_clock(RTM_DEPOP_UTIL::get_iterm_clk_of_register(lut_fanout_node), ff_clock)) {
                    ok = false;
                    break;
                }
            }
            if (!ok || !any_output) {
                l_set(reason, RESTRICTION_LUT_FF_LOAD_CLOCK);
                return false;
            }
        }
    }

    const bool mix_floating = CFG::RTM_DEPOPULATE_MIX_FLOATING_REGIONS.m_value;
    const bool mix_fixed = CFG::RTM_DEPOPULATE_MIX_FIXED_REGIONS.m_value;
    // The walk over the loads is skipped only when both kinds of mixing are allowed; otherwise
    // each kind is checked on its own switch.
    if (!(mix_floating && mix_fixed) && ff_oterm != nullptr) {
        const int ff_floating = LUTIL_ATOM::get_floating_region_id(ff);
        const int ff_fixed = LUTIL_ATOM::get_fixed_region_id(ff);
        for (const CDB_ATOM_ITERM* sink : ff_oterm->fanout(CDB_TRAVERSE::FLATTEN)) {
            const CDB_ATOM_NODE* sink_node = sink != nullptr ? sink->get_my_node() : nullptr;
            RTM_ASSERT(sink_node!=nullptr);
            if (!mix_floating && LUTIL_ATOM::get_floating_region_id(sink_node) != ff_floating) {
                l_set(reason, RESTRICTION_FLOATING_REGION);
                return false;
            }
            // A register whose fixed region id is -1 may drive loads in any fixed region. The
            // floating comparison above has no such exemption, so there the ids must be equal in
            // every case.
            if (!mix_fixed && ff_fixed != -1 && LUTIL_ATOM::get_fixed_region_id(sink_node) != ff_fixed) {
                l_set(reason, RESTRICTION_FIXED_REGION);
                return false;
            }
        }
    }

    // A LUT load whose other data inputs come from registers on other clocks.
    if (ff_oterm != nullptr) {
        // Every LUT in the fanout is examined, not just the first, because one LUT mixing clocks
        // is enough to refuse the register.
        for (const CDB_ATOM_ITERM* sink : ff_oterm->fanout(CDB_TRAVERSE::FLATTEN)) {
            const CDB_ATOM_NODE* lut = sink != nullptr ? sink->get_my_node() : nullptr;
            if (!l_is_lut(lut)) continue;
            for (const auto& lut_input : lut->iterms()) {
                if (lut_input == nullptr || !l_is_lut_data_input(lut_input->get_port_type())) continue;
                const CDB_ATOM_OTERM* source = lut_input->get_source(CDB_TRAVERSE::FLATTEN);
                const CDB_ATOM_NODE* source_atom = source != nullptr ? source->get_my_node() : nullptr;
                // Only registers directly at the LUT's data inputs count. Sources such as other
                // LUTs are not traced further, and the register under test is left out since it
                // trivially shares its own clock.
                if (source_atom == nullptr || !source_atom->is_ff() || source_atom == ff) continue;
                if (!l_same_clock(RTM_DEPOP_UTIL::get_iterm_clk_of_register(source_atom), ff_clock)) {
                    l_set(reason, RESTRICTION_MULTI_CLOCK_LUT);
                    return false;
                }
            }
        }
    }

    // Read once per process.
    static const bool s_high_fanout_only = cfg_is_on("depop_high_fanout_signals_only", false);
    static const int s_high_fanout_limit = cfg_get_int_value("depop_high_fanout_limit", 500);
    // With the default limit of 500, a register with 499 sinks is refused and one with 500 passes.
    if (s_high_fanout_only && ff_oterm != nullptr &&
        ff_oterm->fanout(CDB_TRAVERSE::FLATTEN).size() < static_cast<size_t>(s_high_fanout_limit)) {
        l_set(reason, RESTRICTION_UNCLASSIFIED_TIMING);
        return false;
    }
    return true;
}

// Returns at the first load that needs k-aware routing. The flag is true only when that load is a
// register reached through something other than D; for RAM and LUT-RAM causes it stays false.
bool RTM_DEPOPULATION::does_ff_atom_require_k_aware(CDB_ATOM_NODE* ff, bool& drives_non_data_input)
{
    drives_non_data_input = false;
    const CDB_ATOM_OTERM* oterm = RTM_DEPOP_UTIL::get_oterm_of_register(ff);
    // No output means no loads, hence no need for k-aware routing.
    if (oterm == nullptr) return false;
    const CDB_ATOM_ITERM* ff_clock = RTM_DEPOP_UTIL::get_iterm_clk_of_register(ff);
    for (const CDB_ATOM_ITERM* sink : oterm->fanout(CDB_TRAVERSE::FLATTEN)) {
        if (sink == nullptr) continue;
        const CDB_ATOM_NODE* load = sink->get_my_node();
        const int type = sink->get_port_type();
        if (load->is_ff() && type != DB_IPORT_D) {
            drives_non_data_input = true;
            return true;
        }
        if (load->is_ram() && CUT_DRIX_UTIL::is_dual_clock_ram(load)) return true;
        if (load->is_lutram()) {
            // These inputs and a dual-clock LUT-RAM settle the matter whatever the clocks are; the
            // clock comparison matters only for the remaining inputs.
            if (type == DB_IPORT_LUTRAM_WE || type == l_lutram_input_42 || type == DB_IPORT_CLR ||
                CUT_DRIX_UTIL::is_dual_clock_ram(load))
                return true;
            if (!l_lutram_clock_matches(load, ff_clock)) return true;
            // A LUT-RAM load on the matching clock is done with here and does not reach the driver
            // test below.
            continue;
        }
        const CDB_ATOM_NODE* driver = RTM_DEPOP_UTIL::get_driver_atom_of_register(ff);
        if (driver != nullptr && driver->is_lutram() && !l_lutram_clock_matches(driver, ff_clock)) return true;
    }
    return false;
}

// A cutoff of zero or less turns off both slack tests and leaves only the distance to decide.
bool RTM_DEPOPULATION::is_ff_ok_to_depop_for_qor(CDB_ATOM_NODE* ff_atom)
{
    const float slack_cutoff = CFG::RTM_DEPOPULATION_QOR_SLACK_CUTOFF.m_value;
    const CDB_ATOM_OTERM* oterm =
        ff_atom != nullptr ? ff_atom->get_output_term_by_type(DB_OPORT_REG_OUT, 0) : nullptr;
    if (oterm != nullptr && slack_cutoff > 0) {
        // One fanout edge below the cutoff is enough to refuse. With a cutoff of 50, a slack of 49
        // refuses and a slack of exactly 50 passes. Edges without a destination node are ignored.
        const TDB_NODE* node = m_tdb_netlist->get_tdb_node_from_oterm(oterm);
        if (node != nullptr)
            for (TDB_EDGE_ITER it = node->begin_fanout(); it != TDB_NODE::end_edges(); ++it)
                if ((*it)->get_dst_node() != nullptr && static_cast<float>((*it)->get_wc_slack()) < slack_cutoff)
                    return false;
    }
    RTM_ASSERT(ff_atom && ff_atom->is_ff());
    const CDB_ATOM_ITERM* datain = RTM_DEPOP_UTIL::get_din_iterm_of_register(ff_atom);
    if (datain != nullptr && slack_cutoff > 0) {
        // The same cutoff applied to the edge arriving at D, so both sides of the register need
        // enough slack.
        const TDB_EDGE* edge = m_tdb_netlist->get_ic_edge_to_iterm(datain);
        if (edge != nullptr && static_cast<float>(edge->get_wc_slack()) < slack_cutoff) return false;
    }

    const CDB_ATOM_NODE* driver = RTM_DEPOP_UTIL::get_driver_atom_of_register(ff_atom);
    // Without a driver there is no distance to measure, so the slack tests alone decide.
    if (driver == nullptr) return true;
    const float x1 = ff_atom->get_analytic_x(), y1 = ff_atom->get_analytic_y();
    const float x2 = driver->get_analytic_x(), y2 = driver->get_analytic_y();
    // A missing coordinate on either atom also leaves the decision to slack. NaN counts as missing
    // because it fails the comparison with zero.
    if (l_has_no_position(x1) || l_has_no_position(y1) || l_has_no_position(x2) || l_has_no_position(y2)) return true;
    // Manhattan distance. A register at (10, 4) and its driver at (3, 6) are 7 + 2 = 9 apart,
    // which passes a cutoff of 8 but not one of 9, since the comparison is strict.
    const float distance = std::fabs(x1 - x2) + std::fabs(y1 - y2);
    return distance > static_cast<float>(CFG::RTM_DEPOPULATION_QOR_APL_DISTANCE_CUTOFF.m_value);
}
