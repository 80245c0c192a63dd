// Delay edits of rtm_misc: fixed, zeroed and removed edge delays, register
// tmin and hold values in every corner of the corner manager, the stripping
// of RAM and DSP cells, and the forced run of the host delay annotator.
#include "rtm/config/rtm_misc.h"

#include <algorithm>
#include <vector>

#include "host/cfg/cfg.h"
#include "host/cmp/cmp.h"
#include "host/kcu/kcu_ddb.h"
#include "host/msg/msg.h"
#include "host/tdb/tdb_corner_manager.h"
#include "host/tdb/tdb_netlist.h"
#include "rtm/config/rtm_assert.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_dbg.h"
#include "rtm/config/rtm_file_init.h"
#include "rtm/conversion/rtm_tdb_netlist_mgr.h"
#include "rtm/delay/rtm_corner_mgr.h"
#include "rtm/delay/rtm_mc_micro_delays.h"

// Edits delays in the timing netlist directly, applying each change to all corners of the given
// corner manager. Simple edge and register setters sit at the bottom; the RAM and DSP stripping
// builds on them, walking a cell from its input nodes to its output nodes, zeroing the edges and
// raising the registers to a configured tmin. Hold values go through a load, change and store of
// the micro delays on the synchronous edges. The last function makes the host annotator run and
// passes on its result.
RTM_FILE_INIT();

namespace {
// Load-time value, set once and never changed: the hold reduction applied
// by input-side delay stores.
[[maybe_unused]] const int s_hold_reduction = ::cfg_get_int_value("tdb_global_hold_reduction", 0);
}  // namespace

void rtm_set_fixed_edge_delay_all_corners(TDB_EDGE* edge, int delay, RTM_CORNER_MGR* corners)
{
    for (TDB_CORNER* corner : corners->get_corners()) edge->set_4_delays(delay, delay, delay, delay, corner);
}

void rtm_zero_edge_delay_all_corners(TDB_EDGE* edge, RTM_CORNER_MGR* corners)
{
    rtm_set_fixed_edge_delay_all_corners(edge, 0, corners);
}

void rtm_remove_edge_delay(TDB_EDGE* edge, RTM_CORNER_MGR* corners)
{
    constexpr unsigned int keep_delays = TDB_EDGE_FLAG_SCC | TDB_EDGE_FLAG_ADDED_TPD | TDB_EDGE_FLAG_CUT;
    // An edge with any one of these flags keeps its delays, and a null edge is ignored.
    if (edge == nullptr || (edge->get_flags() & keep_delays) != 0) return;
    for (TDB_CORNER* corner : corners->get_corners()) {
        int d[4];
        edge->get_4_delays(d[0], d[1], d[2], d[3], corner);
        // The missing marker is negative and so stays.
        edge->set_4_delays(std::min(d[0], 0), std::min(d[1], 0), std::min(d[2], 0), std::min(d[3], 0), corner);
    }
}

void rtm_set_node_tmin_delay(TDB_NODE* tdb_node, int tmin, bool force, RTM_CORNER_MGR* corners)
{
    // Returns before the assertions, so a tmin of zero or less is a no-op for any node.
    if (tmin < 1) return;
    RTM_ASSERT(tdb_node != 0);
    RTM_ASSERT(tdb_node->is_reg());
    for (TDB_CORNER* corner : corners->get_corners()) {
        const int current = tdb_node->get_micro_delay(TDB_MICRO_TMIN, corner);
        // Without force the value can only rise: with 700 stored, a tmin of 500 leaves 700 and one
        // of 900 gives 900. With force, 500 replaces 700.
        tdb_node->set_micro_delay(TDB_MICRO_TMIN, force || current <= tmin ? tmin : current, corner);
    }
}

void rtm_remove_delays_and_update_tmin_in_atom(TDB_NETLIST* netlist, RTM_CORNER_MGR* corners, const CDB_ATOM_NODE* atom)
{
    RTM_ASSERT(atom);
    const TDB_NETLIST_CELL* cell = netlist->get_cell_from_atom_id(atom->get_id());
    RTM_ASSERT(cell);
    // The output nodes have to be known before the first walk starts, since they are where each
    // walk ends.
    KTL_HASH_SET_LITE<int> stop_nodes;
    for (int id : cell->get_output_node_ids(netlist)) stop_nodes.insert(id);
    // Shared by the walks from all inputs, so logic reached from several of them is stripped once.
    KTL_HASH_SET_LITE<int> visited_edges;
    for (int id : cell->get_input_node_ids(netlist)) {
        TDB_NODE* node = netlist->get_node(id);
        RTM_ASSERT(node);
        rtm_remove_delays_and_update_tmin_in_atom_helper(netlist, corners, atom, node, stop_nodes, visited_edges);
    }
}

void rtm_remove_delays_and_update_tmin_in_atom_helper(TDB_NETLIST* netlist, RTM_CORNER_MGR* corners,
                                                      const CDB_ATOM_NODE* atom, TDB_NODE* node,
                                                      const KTL_HASH_SET_LITE<int>& stop_nodes,
                                                      KTL_HASH_SET_LITE<int>& visited_edges)
{
    // These settings are read on the first call and kept for the life of the process, so later
    // changes to them have no effect here.
    static const int s_dsp_tmin = ::cfg_get_int_value("pti_drix_rz_dsp_min_tmin_delay_in_ps", 1000);
    static const int s_fp_dsp_tmin = ::cfg_get_int_value("pti_drix_rz_fp_dsp_min_tmin_delay_in_ps", 1333);
    static const int s_ram_tmin = ::cfg_get_int_value("pti_drix_rz_ram_tmin_delay_in_ps", 1000);
    RTM_ASSERT(node);
    RTM_ASSERT(atom);

    // The walk stays inside the atom's cell: an edge that leaves it keeps its
    // delays and its far end is not visited.
    const TDB_NETLIST_CELL* cell = netlist->get_cell_from_atom_id(atom->get_id());
    struct FRAME
    {
        TDB_NODE* node;
        TDB_EDGE_ITER next_edge;
    };
    std::vector<FRAME> stack;
    auto enter = [&](TDB_NODE* n) {
        // An output node is neither expanded nor given a tmin, but the edge leading into it has
        // already been stripped by then.
        if (stop_nodes.exists(n->get_id())) return;
        if (n->is_reg()) {
            const int tmin = atom->is_mac()      ? s_dsp_tmin
                             : atom->is_fp_mac() ? s_fp_dsp_tmin
                             : atom->is_ram()    ? s_ram_tmin
                                                 : 0;
            // Zero means that the atom is of none of the three kinds, or that its setting is zero,
            // and the register keeps its tmin. Any other value requires the option tested below to
            // be on.
            if (tmin != 0) {
                if (!RTM_CFG::RTM_ENABLE_SH_TESSOOPTIMIZATIONS.m_value)
                    MSG_INTERNAL_ERROR::report("RTM_CFG::RTM_ENABLE_SH_TESSOOPTIMIZATIONS", "RTM", __FILE__, __LINE__);
                rtm_set_node_tmin_delay(n, tmin, true, corners);
            }
        }
        stack.push_back({n, n->begin_fanout()});
    };
    enter(node);
    while (!stack.empty()) {
        FRAME& frame = stack.back();
        if (frame.next_edge == TDB_NODE::end_edges()) {
            stack.pop_back();
            continue;
        }
        TDB_EDGE* edge = *frame.next_edge;
        // Advanced before a child is entered, because the push in enter may reallocate the stack
        // and invalidate the frame reference.
        ++frame.next_edge;
        RTM_ASSERT(edge);
        // Edges are tracked, not nodes. A node reached over two edges is entered twice, but its
        // own edges are skipped the second time and the forced tmin is just written again. As each
        // edge enters a node at most once, loops end.
        if (visited_edges.exists(edge->get_id())) continue;
        TDB_NODE* dst_node = edge->get_dst_node(netlist);
        RTM_ASSERT(dst_node);
        if (netlist->get_cell_from_tdb_node(dst_node) != cell) continue;
        visited_edges.insert(edge->get_id());
        rtm_remove_edge_delay(edge, corners);
        enter(dst_node);
    }
}

template <class NODE, class NETLIST>
void rtm_set_th_on_node(NODE* node, int th, NETLIST* netlist, RTM_TDB_NETLIST_MGR* tdb_netlist_mgr)
{
    (void)netlist;
    RTM_ASSERT(node->is_reg());
    const RTM_CORNER_MGR* corners = tdb_netlist_mgr->get_corner_mgr();
    for (TDB_EDGE_ITER it = node->begin_synch_edges(); it != TDB_NODE::end_edges(); ++it) {
        TDB_EDGE* edge = *it;
        if (edge == nullptr) continue;
        MC_MICRO_DELAYS delays;
        // Loaded first so that the store below writes back the other micro delays unchanged; only
        // the two minimum values are replaced, in each corner.
        RTM_TDB_NETLIST_MGR::load_mc_micro_delays(edge, true, delays, corners, tdb_netlist_mgr->tdb_netlist());
        for (unsigned long c = 0; c < corners->get_num_corners(); ++c) {
            delays[c].min_rise = th;
            delays[c].min_fall = th;
        }
        tdb_netlist_mgr->store_mc_micro_delays(edge, true, delays);
    }
}

// The template body is visible only in this source file, so callers elsewhere link against this
// instance. Another pair of types needs its own line here.
template void rtm_set_th_on_node<TDB_NODE, TDB_NETLIST>(TDB_NODE*, int, TDB_NETLIST*, RTM_TDB_NETLIST_MGR*);

bool rtm_force_dat(CMP_FACADE* facade, PTI_DELAY_ANNOTATOR::INVOKE_MODE mode, bool annotator_option, bool,
                   const TDB_TIMING_MODEL* model)
{
    RTM_DBG::msg("Forcing DAT");
    TDB_TIMING_MODEL default_model;
    if (model == nullptr) {
        // The default model is a local of the whole function, so the pointer stays valid for as
        // long as the annotator uses it. The unnamed fourth parameter has no effect.
        default_model = tdb_create_default_timing_model(facade, 0);
        model = &default_model;
    }
    kcu_require_ddb(facade, true);
    bool result = false;
    {
        // The inner block destroys the annotator before the function returns its result.
        PTI_DELAY_ANNOTATOR annotator(facade, true);
        annotator.set_retimer_mode(annotator_option);
        result = annotator.start(mode, false, model, false);
        RTM_DBG::msg("DAT returned bool %s", result ? "True" : "False");
    }
    return result;
}
