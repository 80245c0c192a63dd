// Simple delays for an early-retiming netlist before routing: either a unit
// model that gives every edge a multiple of one cell delay by what it
// connects, or fixed interconnect delays on the input terms of core logic.
#include <string>

#include "host/cdb/cdb_atom.h"
#include "host/cdb/cdb_dsym.h"
#include "host/cfg/cfg.h"
#include "host/cut/cut_atom_util.h"
#include "host/dmgr/dmgr.h"
#include "host/dygr/dygr.h"
#include "host/msg/msg.h"
#include "host/tdb/tdb_netlist.h"
#include "rtm/config/rtm_dbg.h"
#include "rtm/config/rtm_file_init.h"
#include "rtm/conversion/rtm_tdb_drix_utils.h"
#include "rtm/conversion/rtm_tdb_drix_utils_internal.h"

RTM_FILE_INIT();

namespace {

// These settings are read once, during static initialisation, so a later configuration change does
// not reach them.
const bool s_rtm_er_unit_delay_model = cfg_is_on("rtm_early_retiming_unit_delay_model", false);
const bool s_rtm_er_unit_delay_model_debug = cfg_is_on("rtm_er_unit_delay_model_debug", false);
const int s_rtm_er_unit_cell_delay = cfg_get_int_value("rtm_early_retiming_unit_cell_delay", 1000);
// Dividing by 100.0 rather than 100 keeps the fraction: a setting of 50 gives 0.5, where integer
// division would give 0.
const double s_rtm_er_unit_unregistered_block_multiplier =
    cfg_get_int_value("rtm_early_retiming_unit_unreg_block_percent", 100) / 100.0;
const double s_rtm_er_unit_fast_comb_delay_multiplier =
    cfg_get_int_value("rtm_early_retiming_unit_fast_comb_percent", 50) / 100.0;
const int s_fake_inter_delay = cfg_get_int_value("a2t_mev_fake_inter_delay", 500);
const bool s_zero_labout_delay = cfg_is_on("a2t_mev_zero_labout_delay", false);
const bool s_use_externally_set_delays = cfg_is_on("rtm_er_with_apl_delays", false);
const bool s_rtm_dump_early_retiming_netlists = cfg_is_on("rtm_dump_early_retiming_netlists", false);

// Classes of edge in the unit model. Several share a delay and differ only in the debug trace. A
// new class needs an entry in both switches below; otherwise it gets delay 0 and prints as
// UNHANDLED.
enum class L_CASE
{
    NON_CORE_ATOM,
    ITERM_CLOCK_EDGE,
    COMB_CELL_NORMAL_INPUT,
    COMB_CELL_FASTER_INPUT,
    UNREGISTERED_BLOCK_INPUT,
    UNREGISTERED_BLOCK_OUTPUT,
    UNHANDLED,
};

const char* l_case_text(L_CASE c)
{
    switch (c) {
        case L_CASE::NON_CORE_ATOM:
            return "NON_CORE_ATOM";
        case L_CASE::ITERM_CLOCK_EDGE:
            return "ITERM_CLOCK_EDGE";
        case L_CASE::COMB_CELL_NORMAL_INPUT:
            return "COMB_CELL_NORMAL_INPUT";
        case L_CASE::COMB_CELL_FASTER_INPUT:
            return "COMB_CELL_FASTER_INPUT";
        case L_CASE::UNREGISTERED_BLOCK_INPUT:
            return "UNREGISTERED_BLOCK_INPUT";
        case L_CASE::UNREGISTERED_BLOCK_OUTPUT:
            return "UNREGISTERED_BLOCK_OUTPUT";
        case L_CASE::UNHANDLED:
            break;
    }
    return "UNHANDLED";
}

// With the default settings a normal input costs 1000, a faster one 1000 * 0.5 = 500, and an
// unregistered block input or output 1000 * 1.0 = 1000. The cast drops fractions, so a cell delay
// of 25 at 50 percent gives 12. Non-core, clock and unhandled edges fall to the default and cost
// 0.
int l_case_delay(L_CASE c)
{
    switch (c) {
        case L_CASE::COMB_CELL_NORMAL_INPUT:
            return s_rtm_er_unit_cell_delay;
        case L_CASE::COMB_CELL_FASTER_INPUT:
            return static_cast<int>(s_rtm_er_unit_cell_delay * s_rtm_er_unit_fast_comb_delay_multiplier);
        case L_CASE::UNREGISTERED_BLOCK_INPUT:
        case L_CASE::UNREGISTERED_BLOCK_OUTPUT:
            return static_cast<int>(s_rtm_er_unit_cell_delay * s_rtm_er_unit_unregistered_block_multiplier);
        default:
            return 0;
    }
}

// The same value goes into all four delays of every corner, so corners cannot differ after this
// call.
void l_set_all_corners(TDB_EDGE* edge, int d, const TDB_NETLIST* netlist)
{
    for (int i = 0; i < netlist->get_num_corners(); ++i) edge->set_4_delays(d, d, d, d, netlist->get_corner(i));
}

bool l_is_clock_input(const CDB_ATOM_NODE* a, int p)
{
    return ((CUT_DRIX_UTIL::is_a_mac(a) || a->is_ff()) && p == 7) ||
           ((a->is_ram() || a->is_lutram()) && (p == 35 || p == 36)) || (a->is_ddio_in() && p == 7) ||
           (a->is_ddio_out() && (p == 581 || p == 582));
}

// The first matching rule wins, so order matters: a non-core source comes first, then rules on the
// input term at the source, then rules on the output term at the destination. Either node may be
// null, which skips its rules. An edge from an output term to an input term matches none of the
// term rules and so gets 0.
L_CASE l_classify(const TDB_NODE* src, const TDB_NODE* dst, const TDB_NETLIST* netlist)
{
    const CDB_ATOM_NODE* src_atom = src != nullptr ? tdb_get_atom_from_node(netlist, src) : nullptr;
    const CDB_ATOM_NODE* dst_atom = dst != nullptr ? tdb_get_atom_from_node(netlist, dst) : nullptr;
    if (src_atom != nullptr && !CUT_ATOM_UTIL::can_be_in_core(src_atom)) return L_CASE::NON_CORE_ATOM;
    if (const CDB_ATOM_ITERM* t = src != nullptr ? src->get_iterm() : nullptr) {
        const CDB_ATOM_NODE* a = t->get_my_node();
        const int p = t->get_port_type();
        // Must precede the LUT-RAM rule: ports 35 and 36 are not among its exclusions and would
        // otherwise be charged a full cell delay.
        if (l_is_clock_input(a, p)) return L_CASE::ITERM_CLOCK_EDGE;
        if (a->is_lutcell_comb())
            return p == 2 || p == 3 || p == 273 ? L_CASE::COMB_CELL_FASTER_INPUT : L_CASE::COMB_CELL_NORMAL_INPUT;
        // Port 83 counts as unregistered only when the current device is of the DRIX family; with
        // another family, or no device, it falls through to the rules below, as the four excluded
        // ports do.
        if (a->is_lutram() && p != 41 && p != 109 && p != 173 && p != 537) {
            const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
            const bool drix_family = device != nullptr && DRIX::is_drix_family(device->get_family_enum());
            if (p != 83 || drix_family) {
                RTM_DBG::msg("ERTM_UNIT: unregistered LUT-RAM input port %s",
                             dsym_enum_to_string<DB_INPUT_PORT_TYPE>(p, 1).c_str());
                return L_CASE::COMB_CELL_NORMAL_INPUT;
            }
        }
        if (CUT_DRIX_UTIL::is_a_mac(a) && CUT_DRIX_UTIL::is_dsp_input_port_unregistered(a, p))
            return L_CASE::UNREGISTERED_BLOCK_INPUT;
    }
    if (const CDB_ATOM_OTERM* o = dst != nullptr ? dst->get_oterm() : nullptr) {
        // Only an unregistered RAM output is charged here, and not when it is used as 513.
        if (dst_atom != nullptr && dst_atom->is_ram() && !o->is_registered() && !o->is_used_as(513))
            return L_CASE::UNREGISTERED_BLOCK_OUTPUT;
        if (dst_atom != nullptr && CUT_DRIX_UTIL::is_a_mac(dst_atom) &&
            CUT_DRIX_UTIL::is_dsp_output_port_unregistered(dst_atom, o->get_any_usage_as()))
            return L_CASE::UNREGISTERED_BLOCK_OUTPUT;
    }
    return L_CASE::UNHANDLED;
}

void l_unit_delay_model(TDB_NETLIST* netlist)
{
    RTM_DBG::msg("ERTM_UNIT: setting unit delays (cell delay %d)", s_rtm_er_unit_cell_delay);
    const int count = netlist->get_edge_count();
    // Ids may have gaps, so a null edge is skipped rather than ending the loop.
    for (int id = 0; id < count; ++id) {
        TDB_EDGE* edge = netlist->get_edge(id);
        if (edge == nullptr) continue;
        const TDB_NODE* src = edge->get_src_node(netlist);
        const TDB_NODE* dst = edge->get_dst_node(netlist);
        const L_CASE c = l_classify(src, dst, netlist);
        if (s_rtm_er_unit_delay_model_debug)
            RTM_DBG::msg("ERTM_UNIT: Edge %d (%d->%d); case: %s", id, src != nullptr ? src->get_id() : -1,
                         dst != nullptr ? dst->get_id() : -1, l_case_text(c));
        l_set_all_corners(edge, l_case_delay(c), netlist);
    }
    RTM_DBG::msg("ERTM_UNIT: unit delays set");
}

// Runs two independent steps per node: the optional zeroing behind flip-flop outputs, then the
// input-term delay. An edge that neither step picks keeps its delay.
void l_fixed_delays(TDB_NETLIST* netlist)
{
    RTM_DBG::msg("ERTM: setting fixed interconnect delays (%d ps)", s_fake_inter_delay);
    const int count = netlist->get_node_count();
    for (int id = 0; id < count; ++id) {
        TDB_NODE* node = netlist->get_node(id);
        if (node == nullptr) continue;
        if (s_zero_labout_delay) {
            const TDB_NETLIST_CELL* cell = netlist->get_cell_from_tdb_node(node);
            const CDB_ATOM_NODE* atom = cell != nullptr ? cell->get_atom() : nullptr;
            // Looks for a flip-flop node whose single fan-out leads to a registered output term,
            // then zeroes the first edge leaving that term.
            if (atom != nullptr && atom->is_ff() && node->fanout_edges_size() == 1) {
                const TDB_NODE* q = (*node->begin_fanout())->get_dst_node(netlist);
                if (q != nullptr && q->get_oterm() != nullptr && q->get_oterm()->is_used_as(DB_OPORT_REG_OUT)) {
                    TDB_EDGE* q_edge = q->fanout_edges_empty() ? nullptr : *q->begin_fanout();
                    if (q_edge == nullptr) MSG_INTERNAL_ERROR::report("q_edge != 0", "RTM", __FILE__, __LINE__);
                    l_set_all_corners(q_edge, 0, netlist);
                }
            }
        }
        // Placed after the zeroing step, so delays set elsewhere survive on input terms while the
        // zeroing still applies.
        if (s_use_externally_set_delays) continue;
        const CDB_ATOM_ITERM* t = node->get_iterm();
        if (t == nullptr) continue;
        // On a register or latch node only asynchronous or combinational fan-ins count; other
        // kinds neither qualify the node nor trip the single fan-in check below.
        const TDB_EDGE_FANIN_TYPE kind =
            node->is_reg_or_latch() ? TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB : TDB_EDGE_FANIN_TYPE_ANY;
        const int fanins = node->fanin_edges().size(kind);
        if (fanins == 0) continue;
        const int p = t->get_port_type();
        // The four listed ports get 30 percent, whatever the atom: 500 becomes 150.
        const int d = p == 2 || p == 273 || p == 543 || p == 244 ? static_cast<int>(s_fake_inter_delay * 0.3)
                                                                 : s_fake_inter_delay;
        const CDB_ATOM_NODE* atom = t->get_my_node();
        // These exemptions come before the fan-in check, so flip-flop, non-core and globally
        // routed terms may have several fan-ins without raising the internal error.
        if (!CUT_ATOM_UTIL::can_be_in_core(atom) || atom->is_ff() || rtm_tdb_is_global_routing(t)) continue;
        if (fanins != 1)
            MSG_INTERNAL_ERROR::report("tdb_node->fanin_edges_size(tdb_netlist) == 1", "RTM", __FILE__, __LINE__);
        if (!node->fanout_edges_empty()) l_set_all_corners(*node->begin_fanout(), d, netlist);
    }
    RTM_DBG::msg("ERTM: fixed interconnect delays set");
}

}  // namespace

void RTM_TDB_DRIX_UTILS::set_early_retiming_delays(TDB_NETLIST* netlist)
{
    if (netlist == nullptr) MSG_INTERNAL_ERROR::report("netlist != nullptr", "RTM", __FILE__, __LINE__);
    if (s_rtm_er_unit_delay_model)
        l_unit_delay_model(netlist);
    else
        l_fixed_delays(netlist);
    // Dumped last, so the file shows the delays of whichever model ran.
    if (s_rtm_dump_early_retiming_netlists) netlist->dump_to_file("early_rtm_post_delay_hacks", true);
}
