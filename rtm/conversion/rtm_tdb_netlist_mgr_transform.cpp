// The timing-netlist manager's transformation of a prepared netlist for the
// retimer: bypassed flip-flops, registered carry sites, clock-enable loops
// and Q-feedback paths get nodes of their own, and clock edges that would
// mislead the retimer are removed.
#include <string>
#include <vector>

#include "host/cdb/cdb_atom.h"
#include "host/cdb/cdb_atom_iter.h"
#include "host/cfg/cfg.h"
#include "host/cut/cut_atom_util.h"
#include "host/dev/dev_device.h"
#include "host/dmgr/dmgr.h"
#include "host/dygr/dygr.h"
#include "host/gen/gen_profile_bins.h"
#include "host/msg/msg.h"
#include "host/sta/sta.h"
#include "host/tdb/tdb_netlist.h"
#include "host/u2b2/u2b2.h"
#include "rtm/config/rtm_assert.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_dbg.h"
#include "rtm/config/rtm_misc.h"
#include "rtm/conversion/rtm_tdb_netlist_mgr.h"
#include "rtm/delay/rtm_corner_mgr.h"
#include "rtm/delay/rtm_delay_model.h"
#include "rtm/dual_graph/rtm_skip.h"
#include "rtm/netlist/rtm_drix_slot.h"
#include "rtm/netlist/rtm_netlist.h"

namespace {

// Compared only after l_lutram_fix_applies has mapped the current device to its base device, so
// parts derived from this base match as well.
constexpr int l_lutram_fix_device = 548;
constexpr int l_lutram_out_port = 42;

std::string l_name(const TDB_NODE* node)
{
    std::string out;
    node->get_string_name(out);
    return out;
}

char l_yn(const CDB_ATOM_NODE* atom, int port)
{
    return rtm_is_connected(atom, static_cast<DB_INPUT_PORT_TYPE>(port)) ? 'Y' : 'N';
}

// Copies the non-null edges into a vector before the caller acts on them. The loops here delete or
// re-attach edges as they go, which would disturb a live iterator over the node's own edge list.
std::vector<TDB_EDGE*> l_edges(TDB_EDGE_ITER it)
{
    std::vector<TDB_EDGE*> out;
    for (; it != TDB_NODE::end_edges(); ++it)
        if (*it != nullptr) out.push_back(*it);
    return out;
}

// The fix is on for one base device unless it is switched off, and the force setting wins over
// everything: with both settings on, the result is true. With no current device the lookup starts
// from 0.
bool l_lutram_fix_applies()
{
    // Function-local statics are initialised on the first call, so a later change to either
    // setting has no effect in the same process. The device is looked up again on each call.
    static const bool s_force = ::cfg_is_on("rtm_force_fix_lutram_clock_path", false);
    static const bool s_force_no = ::cfg_is_on("rtm_force_no_fix_lutram_clock_path", false);
    const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
    int device_enum = device != nullptr ? device->get_basic_info()->get_device_enum() : 0;
    const int base = DEV_PART_MANAGER::get_base_device_of(device_enum);
    // A base of 0 means that no base was found, and the device's own number is then kept.
    if (base != 0) device_enum = base;
    return (device_enum == l_lutram_fix_device && !s_force_no) || s_force;
}

// File-scope counters, so each limit is shared by all the nodes handled in the process and does
// not start again for each node.
RTM_DBG_CAP s_bad_edge_cap(10);
RTM_DBG_CAP s_negative_cap(10);

// The same numbers appear as literals in transform_netlist_for_retimer and handle_bypassed_ff, so
// a change here has to be made there too.
constexpr int l_port_ena = 8;
constexpr int l_port_data = 20;
constexpr int l_port_sclr = 30;

bool l_verbose() { return RTM_CFG::RTM_TDB_NETLIST_MGR_VERBOSE.m_value; }

// Both sentinels are stored in the same integer as real delays. Arithmetic on them would give a
// number that looks like a real delay, so l_minus and l_plus test for them first.
bool l_missing(int v) { return v == MC_MICRO_DELAYS::INVALID_DELAY || v == MC_MICRO_DELAYS::UNBOUNDED_DELAY; }
// A missing operand on either side gives INVALID_DELAY, so an unbounded value becomes invalid too.
// With real values, 500 and 80 give 420.
int l_minus(int a, int b) { return l_missing(a) || l_missing(b) ? MC_MICRO_DELAYS::INVALID_DELAY : a - b; }
int l_plus(int a, int b) { return l_missing(a) || l_missing(b) ? MC_MICRO_DELAYS::INVALID_DELAY : a + b; }

// The corner count used by the loops comes from the corner manager, while MC_MICRO_DELAYS has its
// own bound s_num_corners. This check ties the two together before an index is used.
void l_check_corner(unsigned long index)
{
    if (index >= MC_MICRO_DELAYS::s_num_corners)
        MSG_INTERNAL_ERROR::report("index < s_num_corners", "RTM", __FILE__, __LINE__);
}

// Synchronous fan-ins of a register or latch, every fan-in of another node.
unsigned long l_synch_count(const TDB_NODE* node)
{
    return static_cast<unsigned long>(node->deprecated_synch_edges_size());
}

}  // namespace

// Runs once over the nodes that exist at entry. For each one it first removes misleading clock
// edges, then sends carry sites to their own handler, and only then looks at modifiable LAB
// flip-flops for bypass, clock-enable and Q-feedback work. The Q-feedback part depends on
// populate_qfbk_iterm_cache having been run before; with an empty cache it does nothing.
void RTM_TDB_NETLIST_MGR::transform_netlist_for_retimer()
{
    GEN_SCOPED_PROFILE_BIN bin("transform_netlist_for_retimer", "RTM");
    // Done before the early-mode return, so that early mode also leaves with cleared tables and no
    // entries from a previous run.
    m_drix_slot_mgr->clear_pseudo_slot_tables();
    if (m_is_in_early_rtm) return;
    const bool ce_loops =
        RTM_CFG::RTM_ENABLE_SPECIAL_CE_HANDLING.m_value && RTM_CFG::RTM_ENABLE_SPECIAL_CE_HANDLING_FOR_T10.m_value;
    const bool qfbk =
        RTM_CFG::RTM_ENABLE_SPECIAL_QFBK_HANDLING.m_value && RTM_CFG::RTM_ENABLE_SPECIAL_QFBK_HANDLING_FOR_T10.m_value;
    const bool lutram_fix = l_lutram_fix_applies();
    const DRIX::UTIL& util = m_drix_slot_mgr->drix_util();

    // The handlers create nodes while the loop runs. Iterating over a snapshot keeps those new
    // nodes, such as the ".comb" and ce_loop ones, from being transformed in their turn. Ids
    // without a node give null entries, which the loop skips.
    std::vector<TDB_NODE*> snapshot(static_cast<size_t>(m_tdb_netlist->get_node_count()));
    for (size_t id = 0; id < snapshot.size(); ++id) snapshot[id] = m_tdb_netlist->get_node(static_cast<int>(id));

    for (TDB_NODE* node : snapshot) {
        if (node == nullptr) continue;
        if (lutram_fix) check_and_fix_bad_lutram_clock_path(node);
        if (RTM_CFG::RTM_SKIP_CLK_AS_DATA_IN_NON_FF_IN_TDB.m_value && node->is_reg()) {
            const CDB_ATOM_NODE* owner = tdb_get_atom_from_node(m_tdb_netlist, node);
            if (owner != nullptr && !owner->is_ff()) {
                // The edges to drop are collected first, so the skip test sees the register's full
                // synchronous fan-in for every edge and not a partly stripped one.
                std::vector<TDB_EDGE*> clk_as_data;
                for (TDB_EDGE* e : l_edges(node->fanin_edges().begin(TDB_EDGE_FANIN_TYPE_SYNCH)))
                    if (RTM_SKIP::is_non_ff_clk_as_data_edge<const TDB_EDGE*, TDB_NETLIST>(e, m_tdb_netlist))
                        clk_as_data.push_back(e);
                for (TDB_EDGE* e : clk_as_data) delete_edge(e);
            }
        }
        if (node->get_oterm() == nullptr) continue;
        CDB_ATOM_NODE* atom = node->get_oterm()->get_my_node();
        if (atom == nullptr) continue;
        if (util.get_lab_drix_type(static_cast<unsigned int>(atom->get_location_index())) ==
            static_cast<int>(DRIX::LAB_DRIX_TYPE::CARRY_CHAIN)) {
            // A carry site is finished here. The continue keeps it out of the bypass, clock-enable
            // and Q-feedback steps below.
            handle_registered_carry(node, atom);
            continue;
        }
        if (!rtm_atom_is_lab_ff(atom) || !atom->is_modifiable()) continue;
        TDB_NODE* bypassed_keeper = nullptr;
        // Has to come before the clock-enable step, which needs the returned keeper for its clock.
        // It also comes before the clock-network test, so a bypassed flip-flop on the clock
        // network still gets its ".comb" node.
        if (CUT_DRIX_UTIL::is_ff_bypassed(atom)) bypassed_keeper = handle_bypassed_ff(node, atom);
        const CDB_ATOM_ITERM* ena = atom->get_input_term_by_type(8, 0);
        // The enable terminal must both exist and be connected; a terminal that is present but
        // unconnected gets no loop nodes.
        const bool do_ce = ce_loops && ena != nullptr && rtm_is_connected(atom, static_cast<DB_INPUT_PORT_TYPE>(8));
        const auto cached = m_qfbk_iterm_cache.find(atom);
        const bool do_qfbk = qfbk && cached != m_qfbk_iterm_cache.end();
        if (!do_ce && !do_qfbk) continue;
        // Tested only for nodes that would get loop nodes. A hit skips both the clock-enable and
        // the Q-feedback transform.
        if (sta_is_node_in_clock_network(node)) {
            if (RTM_CFG::RTM_TDB_NETLIST_MGR_VERBOSE.m_value && MSG_D::debug_messages_enabled("RTM", 2))
                RTM_DBG::msg("node %s is on the clock network; skipping ce/qfbk transform", l_name(node).c_str());
            continue;
        }
        if (do_ce) add_ce_feedback_drix_nodes(node, bypassed_keeper, atom);
        if (do_qfbk) {
            TDB_NODE* iterm_node = m_tdb_netlist->get_tdb_node_from_iterm(cached->second);
            if (iterm_node == nullptr) MSG_INTERNAL_ERROR::report("iterm_node != nullptr", "RTM", __FILE__, __LINE__);
            add_qfbk_drix_nodes(node, iterm_node, atom);
        }
    }
}

// Puts a ".comb" node in front of the output node, then finds the now idle register through its
// siblings: if source A drives both the new node and register R, R is the keeper. R loses its
// synchronous fan-ins and its fan-outs and is returned for add_ce_feedback_drix_nodes. Returns
// null when no source of the new node drives a register.
TDB_NODE* RTM_TDB_NETLIST_MGR::handle_bypassed_ff(TDB_NODE* node, CDB_ATOM_NODE* atom)
{
    RTM_DBG::msg("Found bypassed ff case with %s (data %c, ena %c, sclr %c)", l_name(node).c_str(), l_yn(atom, 20),
                 l_yn(atom, 8), l_yn(atom, 30));
    TDB_NODE* comb = create_tdb_node(atom, ".comb");
    if (comb == nullptr) MSG_INTERNAL_ERROR::report("ff_comb_node != nullptr", "RTM", __FILE__, __LINE__);
    insert_before(comb, node);
    TDB_NODE* keeper = nullptr;
    // This search reads the fan-in of the new node, so it only works after insert_before has run.
    for (TDB_EDGE* in : l_edges(comb->begin_fanin())) {
        const TDB_NODE* src = in->get_src_node(m_tdb_netlist);
        if (src == nullptr) continue;
        for (TDB_EDGE* out : l_edges(src->begin_fanout())) {
            TDB_NODE* dst = out->get_dst_node(m_tdb_netlist);
            if (dst != nullptr && dst->is_reg()) {
                keeper = dst;
                break;
            }
        }
        if (keeper != nullptr) break;
    }
    if (keeper == nullptr) return nullptr;
    // Only the synchronous fan-ins are cut. The keeper is later passed to clone_clock_node as the
    // model for the clock of a new register, so other kinds of fan-in are left alone.
    for (TDB_EDGE* e : l_edges(keeper->fanin_edges().begin(TDB_EDGE_FANIN_TYPE_SYNCH))) delete_edge(e);
    // No fan-out is expected at this point; the loop that follows clears whatever is there should
    // execution go on past the assertion.
    RTM_DEV_ASSERT(keeper->fanout_edges_empty(), "bypassed keeper has fanout: %s", l_name(keeper).c_str());
    for (TDB_EDGE* e : l_edges(keeper->begin_fanout())) delete_edge(e);
    return keeper;
}

// Acts only on the non-keeper output node of a LUTRAM atom at l_lutram_out_port, and removes the
// edges that arrive from input terminals of port type 35 or 36. Fan-ins whose source is null or
// has no input terminal stay.
void RTM_TDB_NETLIST_MGR::check_and_fix_bad_lutram_clock_path(TDB_NODE* node)
{
    const CDB_ATOM_NODE* atom = tdb_get_atom_from_node(m_tdb_netlist, node);
    if (atom == nullptr || !atom->is_lutram() || node->get_oterm() == nullptr ||
        node->get_oterm()->get_port_type() != l_lutram_out_port || node->is_keeper())
        return;
    for (TDB_EDGE* e : l_edges(node->begin_fanin())) {
        const TDB_NODE* src = e->get_src_node(m_tdb_netlist);
        const CDB_ATOM_ITERM* iterm = src != nullptr ? src->get_iterm() : nullptr;
        if (iterm == nullptr || (iterm->get_port_type() != 35 && iterm->get_port_type() != 36)) continue;
        if (MSG_D::debug_messages_enabled("RTM", 2))
            RTM_DBG::msg_capped(s_bad_edge_cap, __FILE__, __LINE__, "Removing bad edge: %s -> %s", l_name(src).c_str(),
                                l_name(node).c_str());
        // The deletion depends neither on the debug level nor on the message cap, so edges go on
        // being removed after the messages stop.
        delete_edge(e);
    }
}

// Turns source -> keeper into source -> d -> keeper, with the site's setup and hold delays on an
// edge of their own. The old cout node is cut off on both sides. A missing keeper, data input, d
// node or source ends the work early, and by the later returns the fan-outs of the d node are
// already gone.
void RTM_TDB_NETLIST_MGR::handle_registered_carry(TDB_NODE* node, CDB_ATOM_NODE* atom)
{
    if (node->get_oterm() == nullptr) MSG_INTERNAL_ERROR::report("carry_oterm != nullptr", "RTM", __FILE__, __LINE__);
    const std::string hpath = atom->get_string_hpath();
    const char* path = hpath.c_str();
    TDB_NODE* keeper = rtm_get_keeper_for_ff(atom, m_tdb_netlist);
    if (keeper == nullptr) {
        RTM_DEV_ASSERT(false, "Cannot find keeper for registered Carry DRIX: %s", path);
        return;
    }
    const CDB_ATOM_ITERM* datain = atom->get_input_term_by_type(l_port_data, 0);
    if (datain == nullptr) {
        RTM_DEV_ASSERT(false, "Cannot find datain for registered Carry DRIX: %s", path);
        return;
    }
    TDB_NODE* d_node = m_tdb_netlist->get_tdb_node_from_iterm(datain);
    // With m_is_vk set the d node is expected to be absent and is created here; otherwise it must
    // exist already, and a null one ends the function below.
    if (m_is_vk) {
        if (d_node != nullptr)
            RTM_DEV_ASSERT(false, "Found |d node for registered Carry DRIX: %s", path);
        else
            d_node = create_tdb_node(atom, ".d");
    }
    if (d_node == nullptr) {
        RTM_DEV_ASSERT(false, "Cannot find |d node for registered Carry DRIX: %s", path);
        return;
    }
    // The first edge is fetched anew in each round because delete_edge changes the list being
    // walked. The loop ends only because each deletion shortens that list.
    while (!d_node->fanout_edges_empty()) {
        TDB_EDGE_ITER first = d_node->begin_fanout();
        if (first == TDB_NODE::end_edges())
            MSG_INTERNAL_ERROR::report("d_node->begin_fanout() != d_node->end_fanout()", "RTM", __FILE__, __LINE__);
        delete_edge(*first);
    }
    const CDB_ATOM_OTERM* src_oterm = datain->get_source(CDB_TRAVERSE::FLATTEN);
    if (src_oterm == nullptr) {
        RTM_DEV_ASSERT(false, "Cannot find source oterm for registered Carry DRIX: %s", path);
        return;
    }
    TDB_NODE* cout = m_tdb_netlist->get_tdb_node_from_oterm(src_oterm);
    if (cout == nullptr) {
        RTM_DEV_ASSERT(false, "Cannot find source |cout node for registered Carry DRIX: %s", path);
        return;
    }
    // One fan-out is expected from the source with m_is_ht set and none otherwise. The count only
    // feeds the assertion; the loops below remove all the edges in either case.
    const unsigned int expected = m_is_ht ? 1u : 0u;
    const unsigned long fanout = static_cast<unsigned long>(cout->fanout_edges_size());
    RTM_DEV_ASSERT(fanout == expected, "Fanout from source cout (%s) is %lu (not %u) for registered Carry DRIX: %s",
                   l_name(cout).c_str(), fanout, expected, path);
    while (!cout->fanout_edges_empty()) {
        TDB_EDGE_ITER first = cout->begin_fanout();
        if (first == TDB_NODE::end_edges())
            MSG_INTERNAL_ERROR::report("source_cout->begin_fanout() != source_cout->end_fanout()", "RTM", __FILE__,
                                       __LINE__);
        delete_edge(*first);
    }
    while (!cout->fanin_edges_empty()) {
        TDB_EDGE_ITER first = cout->begin_fanin();
        if (first == TDB_NODE::end_edges())
            MSG_INTERNAL_ERROR::report("source_cout->begin_fanin() != source_cout->end_fanin()", "RTM", __FILE__,
                                       __LINE__);
        delete_edge(*first);
    }

    // Taken after the cout edges are gone, so none of those is moved, and before the new d ->
    // keeper edge exists, which must not be moved onto its own source. A copy is needed because
    // swap_dst_node takes each edge away from the keeper.
    const std::vector<TDB_EDGE*> moved = l_edges(keeper->begin_synch_edges());
    RTM_ASSERT(m_delay_model != nullptr);
    const MC_MICRO_DELAYS& site =
        m_delay_model->get_mc_drix_tsu_th_gid(static_cast<unsigned int>(atom->get_location_index()));
    const unsigned long num_corners = m_corner_mgr->get_corners().size();
    MC_MICRO_DELAYS work;
    for (TDB_EDGE* e : moved) {
        swap_dst_node(e, d_node, TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB);
        load_mc_micro_delays(e, true, work, m_corner_mgr, m_tdb_netlist);
        for (unsigned long i = 0; i < num_corners; ++i) {
            l_check_corner(i);
            MICRO_DELAYS& w = work[i];
            const MICRO_DELAYS& s = site[i];
            // Splits the delay so that the path total stays the same: an edge of 500 at a site of
            // 80 keeps 420, and the d -> keeper edge carries the 80. If either value is missing
            // the result is invalid.
            w.max_rise = l_minus(w.max_rise, s.max_rise);
            w.max_fall = l_minus(w.max_fall, s.max_fall);
            // The minimum side is not split. The moved edge gets 0, or invalid when the site has
            // no value, and the site's own minimum goes onto the d -> keeper edge.
            w.min_rise = l_missing(s.min_rise) ? MC_MICRO_DELAYS::INVALID_DELAY : 0;
            w.min_fall = l_missing(s.min_fall) ? MC_MICRO_DELAYS::INVALID_DELAY : 0;
        }
        // An edge shorter than the site value ends up here, for example 50 - 80 = -30. With fake
        // timing data this is only a debug message; with real data it also raises the development
        // assertion.
        if (work.ensure_non_negative()) {
            const TDB_NODE* src = e->get_src_node(m_tdb_netlist);
            const std::string src_name = src != nullptr ? l_name(src) : std::string();
            if (MSG_D::debug_messages_enabled("RTM", 2))
                RTM_DBG::msg_capped(s_negative_cap, __FILE__, __LINE__, "Found negative delays for edge %s -> %s",
                                    src_name.c_str(), l_name(d_node).c_str());
            if (!m_delay_model->has_fake_timing_data())
                RTM_DEV_ASSERT(false, "Found negative delays for edge %s -> %s", src_name.c_str(),
                               l_name(d_node).c_str());
        }
        store_mc_micro_delays(e, false, work);
    }
    // Created once, after all the moved edges, so the site's setup and hold are held by a single
    // synchronous edge that the moved edges share.
    TDB_EDGE* synch = create_edge(d_node, keeper, TDB_EDGE_FANIN_TYPE_SYNCH);
    if (synch == nullptr) MSG_INTERNAL_ERROR::report("new_synch_edge != nullptr", "RTM", __FILE__, __LINE__);
    store_mc_micro_delays(synch, true, site);
}

// Gives the matching node of the retimer's netlist once that netlist is set, and wraps the timing
// node itself before that. The result is null for null input and for a timing node without a
// counterpart, which the callers treat as an internal error.
RNL_NODE_P RTM_TDB_NETLIST_MGR::view_node(const TDB_NODE* node) const
{
    if (node == nullptr) return RNL_NODE_P();
    if (m_rtm_netlist != nullptr) {
        RTM_NODE* rtm_node = m_rtm_netlist->rtm_node_from_tdb_node(node);
        return rtm_node != nullptr ? RNL_NODE_P(rtm_node) : RNL_NODE_P();
    }
    return RNL_NODE_P(const_cast<TDB_NODE*>(node));
}

namespace {

// The flip-flop's register node behind its output node and the node of the
// input that feeds the register (data, else synchronous clear, else clock
// enable); false, with a debug line, for any other shape.
bool l_get_reg_and_input_nodes_from_q(TDB_NODE* q_node, const CDB_ATOM_NODE* atom, TDB_NODE*& reg_node,
                                      TDB_NODE*& input_node, const TDB_NETLIST* netlist)
{
    if (!atom->is_ff()) MSG_INTERNAL_ERROR::report("atom->is_ff()", "RTM", __FILE__, __LINE__);
    const unsigned long q_fanins = l_synch_count(q_node);
    // With one fan-in the walk back from Q to the register is unambiguous; zero or several are
    // rejected before the iterator is dereferenced.
    if (q_fanins != 1) {
        RTM_DBG::msg("Q node %s fanin count %lu != 1", l_name(q_node).c_str(), q_fanins);
        return false;
    }
    reg_node = (*q_node->begin_synch_edges())->get_src_node(netlist);
    if (reg_node == nullptr) {
        RTM_DBG::msg("Q node %s has no reg node", l_name(q_node).c_str());
        return false;
    }
    // Despite its name, reg_node need not be a register: it has to be one exactly when the
    // flip-flop is enabled.
    if (CUT_DRIX_UTIL::is_ff_enabled(atom) != reg_node->is_reg())
        MSG_INTERNAL_ERROR::report("CUT_DRIX_UTIL::is_ff_enabled(atom) == reg_node->is_reg()", "RTM", __FILE__,
                                   __LINE__);
    if (l_synch_count(reg_node) == 0) {
        RTM_DBG::msg("reg node %s has no fanin", l_name(reg_node).c_str());
        return false;
    }
    const CDB_ATOM_ITERM* iterm = nullptr;
    // The first terminal that exists wins, in this order. Only the presence of the terminal counts
    // here, not whether it is connected.
    for (int port : {l_port_data, l_port_sclr, l_port_ena})
        if ((iterm = atom->get_input_term_by_type(port, 0)) != nullptr) break;
    if (iterm == nullptr) {
        RTM_DBG::msg("reg node %s has no data, sclr or ena input", l_name(reg_node).c_str());
        return false;
    }
    input_node = netlist->get_tdb_node_from_iterm(iterm);
    if (input_node == nullptr) {
        RTM_DBG::msg("reg node %s has no input node", l_name(reg_node).c_str());
        return false;
    }
    return true;
}

}  // namespace

// Looks the two edges up by their end nodes and not by position. The clock-enable step adds
// another fan-in to reg_node, so the first fan-in need not be the data edge when the Q-feedback
// step runs. A missing edge is an internal error.
void RTM_TDB_NETLIST_MGR::find_ff_site_edges(TDB_NODE* reg_node, TDB_NODE* q_node, TDB_NODE* input_node,
                                             TDB_EDGE*& output_edge, TDB_EDGE*& data_edge) const
{
    output_edge = reg_node->fanout_edges_find_edge_with_destination(q_node);
    if (output_edge == nullptr)
        MSG_INTERNAL_ERROR::report_varg("RTM", __FILE__, __LINE__, "can't find expected edge from %s to %s",
                                        l_name(reg_node).c_str(), l_name(q_node).c_str());
    data_edge = input_node->fanout_edges_find_edge_with_destination(reg_node);
    if (data_edge == nullptr)
        MSG_INTERNAL_ERROR::report_varg("RTM", __FILE__, __LINE__, "can't find expected edge from %s to %s",
                                        l_name(input_node).c_str(), l_name(reg_node).c_str());
}

// Changes tsu_th in place, with opposite signs for the two sides: a maximum of 100 with a tdq of
// 30 becomes 70, while a minimum of 40 with a tdq of 10 becomes 50. A missing operand makes that
// field invalid. Callers that need the unshifted values must store them first.
void RTM_TDB_NETLIST_MGR::shift_tsu_th_by_tdq(MC_MICRO_DELAYS& tsu_th, const MC_MICRO_DELAYS& tdq) const
{
    const unsigned long num_corners = m_corner_mgr->get_corners().size();
    for (unsigned long i = 0; i < num_corners; ++i) {
        l_check_corner(i);
        MICRO_DELAYS& v = tsu_th[i];
        const MICRO_DELAYS& d = tdq[i];
        v.max_rise = l_minus(v.max_rise, d.max_rise);
        v.max_fall = l_minus(v.max_fall, d.max_fall);
        v.min_rise = l_plus(v.min_rise, d.min_rise);
        v.min_fall = l_plus(v.min_fall, d.min_fall);
    }
}

// Builds the loop Q -> d -> middle -> q -> reg_node, which gives the hold path of the clock enable
// nodes of its own. The middle node is a real register when the flip-flop is bypassed and a
// combinational node otherwise. The shape check comes first, so an unexpected flip-flop is left
// without half-built nodes.
void RTM_TDB_NETLIST_MGR::add_ce_feedback_drix_nodes(TDB_NODE* node, TDB_NODE* bypassed_keeper, CDB_ATOM_NODE* atom)
{
    if (l_verbose()) RTM_DBG::msg("Add CE feedback nodes for %s", l_name(node).c_str());
    const bool bypassed = CUT_DRIX_UTIL::is_ff_bypassed(atom);
    TDB_NODE* reg_node = nullptr;
    TDB_NODE* input_node = nullptr;
    if (!l_get_reg_and_input_nodes_from_q(node, atom, reg_node, input_node, m_tdb_netlist)) return;

    const std::string prefix = "ce_loop";
    TDB_NODE* ce_d = create_tdb_node(atom, prefix + ".d");
    if (ce_d == nullptr) MSG_INTERNAL_ERROR::report("ce_d_node != nullptr", "RTM", __FILE__, __LINE__);
    // With the flip-flop bypassed, reg_node is no register, so the loop would have none without
    // this one.
    TDB_NODE* ce_keeper = bypassed ? create_reg_node(atom, prefix + "_dff") : create_tdb_node(atom, prefix + ".comb");
    if (ce_keeper == nullptr) MSG_INTERNAL_ERROR::report("ce_buried_node != nullptr", "RTM", __FILE__, __LINE__);
    TDB_NODE* ce_q = create_tdb_node(atom, prefix + ".q");
    if (ce_q == nullptr) MSG_INTERNAL_ERROR::report("ce_q_node != nullptr", "RTM", __FILE__, __LINE__);
    if (bypassed) {
        if (bypassed_keeper == nullptr || !bypassed_keeper->is_reg())
            MSG_INTERNAL_ERROR::report("keeper_node != nullptr && keeper_node->is_reg()", "RTM", __FILE__, __LINE__);
        if (!ce_keeper->is_reg()) MSG_INTERNAL_ERROR::report("ce_buried_node->is_reg()", "RTM", __FILE__, __LINE__);
        // A new register has no clock yet, so it gets one modelled on that of the keeper found by
        // handle_bypassed_ff. This is why a bypassed flip-flop must come with a non-null keeper.
        if (clone_clock_node(atom, bypassed_keeper, ce_keeper) == nullptr)
            MSG_INTERNAL_ERROR::report("ce_clk_node != nullptr", "RTM", __FILE__, __LINE__);
    }

    add_fixed_delay_edge(node, ce_d, 0);
    // The only new edge with a configurable delay; the other three start at 0, so at first the
    // whole loop costs just this value.
    TDB_EDGE* into_keeper = add_fixed_delay_edge(ce_d, ce_keeper, RTM_CFG::RTM_CE_LOOP_BYPASS_DELAY.m_value);
    TDB_EDGE* out_of_keeper = add_fixed_delay_edge(ce_keeper, ce_q, 0);
    TDB_EDGE* into_reg = add_fixed_delay_edge(ce_q, reg_node, 0);

    TDB_EDGE* output_edge = nullptr;
    TDB_EDGE* data_edge = nullptr;
    find_ff_site_edges(reg_node, node, input_node, output_edge, data_edge);
    MC_MICRO_DELAYS tsu_th;
    MC_MICRO_DELAYS tco;
    MC_MICRO_DELAYS tdq;
    get_ff_tsu_th_micro_delays(data_edge, tsu_th);
    get_ff_tco_micro_delays(output_edge, tco);
    // Needs the tco values read from the netlist, so it has to run before the loop below replaces
    // them with the configured ones.
    get_tdq_delays(data_edge, output_edge, tco, true, tdq);

    // The edge into reg_node takes the plain setup and hold values, so both calls must come before
    // shift_tsu_th_by_tdq changes tsu_th.
    store_mc_micro_delays(into_reg, true, tsu_th);
    save_original_delays(into_reg, true, tsu_th);

    shift_tsu_th_by_tdq(tsu_th, tdq);
    const unsigned long num_corners = m_corner_mgr->get_corners().size();
    for (unsigned long i = 0; i < num_corners; ++i) {
        l_check_corner(i);
        MICRO_DELAYS& t = tco[i];
        // From here on tco describes the loop's own register in every corner, with one configured
        // value for the maximum and one for the minimum, and no longer the flip-flop's output.
        t.max_rise = t.max_fall = RTM_CFG::RTM_CE_LOOP_REGISTERED_MAX_TCO.m_value;
        t.min_rise = t.min_fall = RTM_CFG::RTM_CE_LOOP_REGISTERED_MIN_TCO.m_value;
    }
    save_original_delays(into_keeper, true, tsu_th);
    save_original_delays(out_of_keeper, true, tco);
    // The shifted values become the working delays only when the middle node is a register. In the
    // combinational case they are merely recorded as original delays, and the edges keep the fixed
    // delays given at creation.
    if (bypassed) {
        store_mc_micro_delays(into_keeper, true, tsu_th);
        store_mc_micro_delays(out_of_keeper, false, tco);
    }

    const RNL_NODE_P anchor = view_node(ce_q);
    if (anchor == nullptr) MSG_INTERNAL_ERROR::report("rnl_ce_q_node != nullptr", "RTM", __FILE__, __LINE__);
    m_drix_slot_mgr->add_ce_loop_drix_node(anchor, pseudo_oterm(node, atom, RTM_INVARIANT_OTERM::ce_loop_type));
}

// Identifies a pseudo output by atom id, kind and the index of the real flip-flop output behind
// it. The kind keeps the clock-enable and Q-feedback entries of one output apart.
RTM_INVARIANT_OTERM RTM_TDB_NETLIST_MGR::pseudo_oterm(const TDB_NODE* q_node, const CDB_ATOM_NODE* atom,
                                                      unsigned int type) const
{
    const CDB_ATOM_OTERM* ff_oterm = RTM_DRIX_SLOT_MGR::get_ff_oterm_from_node(view_node(q_node), m_rnl_netlist);
    RTM_ASSERT(ff_oterm != nullptr);
    RTM_INVARIANT_OTERM key;
    key.m_atom_id = static_cast<unsigned int>(atom->get_id());
    key.m_type = type;
    key.m_index = static_cast<unsigned short>(ff_oterm->get_index());
    return key;
}

// Splits the edge into the cached input terminal, giving source -> d -> comb -> q -> terminal.
// Other loads of the source keep their direct edges. Registers the q node with the slot manager
// under a Q-feedback key, together with the terminal it feeds.
void RTM_TDB_NETLIST_MGR::add_qfbk_drix_nodes(TDB_NODE* node, TDB_NODE* iterm_node, CDB_ATOM_NODE* atom)
{
    if (l_verbose())
        RTM_DBG::msg("Add QFBK feedback nodes for %s -> %s", l_name(node).c_str(), l_name(iterm_node).c_str());
    TDB_NODE* reg_node = nullptr;
    TDB_NODE* input_node = nullptr;
    if (!l_get_reg_and_input_nodes_from_q(node, atom, reg_node, input_node, m_tdb_netlist)) return;

    const std::string prefix = "qfbk";
    TDB_NODE* qfbk_d = create_tdb_node(atom, prefix + ".d");
    if (qfbk_d == nullptr) MSG_INTERNAL_ERROR::report("qfbk_d_node != nullptr", "RTM", __FILE__, __LINE__);
    TDB_NODE* qfbk_comb = create_tdb_node(atom, prefix + ".comb");
    if (qfbk_comb == nullptr) MSG_INTERNAL_ERROR::report("qfbk_comb_node != nullptr", "RTM", __FILE__, __LINE__);
    TDB_NODE* qfbk_q = create_tdb_node(atom, prefix + ".q");
    if (qfbk_q == nullptr) MSG_INTERNAL_ERROR::report("qfbk_q_node != nullptr", "RTM", __FILE__, __LINE__);

    // The terminal's single synchronous fan-in is the edge to be split; with none or several there
    // would be no clear edge to take.
    if (iterm_node->deprecated_synch_edges_size() != 1)
        MSG_INTERNAL_ERROR::report("iterm_node->deprecated_synch_edges_size() == 1", "RTM", __FILE__, __LINE__);
    TDB_EDGE* fed_edge = *iterm_node->begin_synch_edges();
    TDB_NODE* iterm_src = fed_edge->get_src_node(m_tdb_netlist);
    if (iterm_src == nullptr) MSG_INTERNAL_ERROR::report("iterm_src != nullptr", "RTM", __FILE__, __LINE__);
    RTM_DEV_ASSERT(iterm_src == node, "QFBK source node not the FF Q node: %s != %s", l_name(iterm_src).c_str(),
                   l_name(node).c_str());

    // The three new edges have fixed delays of 0, so the detour itself adds 0 + 0 + 0 to the path
    // into the terminal.
    add_fixed_delay_edge(iterm_src, qfbk_d, 0);
    TDB_EDGE* into_comb = add_fixed_delay_edge(qfbk_d, qfbk_comb, 0);
    TDB_EDGE* out_of_comb = add_fixed_delay_edge(qfbk_comb, qfbk_q, 0);
    // Re-attaches the existing edge instead of making a new one. Without this step the terminal
    // would still be fed directly, past the new nodes.
    swap_src_node(fed_edge, qfbk_q);

    TDB_EDGE* output_edge = nullptr;
    TDB_EDGE* data_edge = nullptr;
    find_ff_site_edges(reg_node, node, input_node, output_edge, data_edge);
    MC_MICRO_DELAYS tco;
    MC_MICRO_DELAYS tsu_th;
    MC_MICRO_DELAYS tdq;
    load_mc_micro_delays(output_edge, false, tco, m_corner_mgr, m_tdb_netlist);
    load_mc_micro_delays(data_edge, true, tsu_th, m_corner_mgr, m_tdb_netlist);
    get_tdq_delays(data_edge, output_edge, tco, true, tdq);
    shift_tsu_th_by_tdq(tsu_th, tdq);
    // The flip-flop delays are recorded only as original delays here; the working delays of these
    // two edges remain 0.
    save_original_delays(into_comb, true, tsu_th);
    save_original_delays(out_of_comb, true, tco);

    const RNL_NODE_P anchor = view_node(qfbk_q);
    if (anchor == nullptr) MSG_INTERNAL_ERROR::report("rnl_qfbk_q_node != nullptr", "RTM", __FILE__, __LINE__);
    // The terminal's node must be visible in the same netlist view as the anchor, although only
    // the terminal itself is passed on.
    if (view_node(iterm_node) == nullptr)
        MSG_INTERNAL_ERROR::report("rnl_iterm_node != nullptr", "RTM", __FILE__, __LINE__);
    const CDB_ATOM_ITERM* iterm = iterm_node->get_iterm();
    if (iterm == nullptr) MSG_INTERNAL_ERROR::report("iterm != nullptr", "RTM", __FILE__, __LINE__);
    m_drix_slot_mgr->add_qfbk_drix_node(anchor, pseudo_oterm(node, atom, RTM_INVARIANT_OTERM::qfbk_type), iterm);
}

// Maps an atom to the one load that add_qfbk_drix_nodes will later put behind feedback nodes. The
// cache is cleared before the netlist test, so without an atom netlist it is left empty and the
// Q-feedback transform finds nothing.
void RTM_TDB_NETLIST_MGR::populate_qfbk_iterm_cache()
{
    m_qfbk_iterm_cache.clear();
    if (m_atom_netlist == nullptr) return;
    const U2B2_PORT_MAP_DB* port_maps = DBCM_BUNDLE_SINGLETON::get_bundle()->get_u2b2_port_map_db();
    for (CDB_ATOM_ITERATOR<false> it(m_atom_netlist); !it.at_end(); ++it) {
        const CDB_ATOM_NODE* atom = *it;
        if (atom == nullptr || CUT_ATOM_UTIL::is_drix_marked_reg(atom)) continue;
        const CDB_ATOM_ITERM* candidate = nullptr;
        bool dropped = false;
        for (const auto& oterm : atom->oterms()) {
            for (const CDB_ATOM_ITERM* fanout : oterm->fanout(CDB_TRAVERSE::FLATTEN)) {
                const CDB_ATOM_NODE* load = fanout->get_my_node();
                // Only LAB flip-flops and combinational LUT cells count as loads; others are
                // passed over and the scan goes on.
                if (load == nullptr || !(rtm_atom_is_lab_ff(load) || load->is_lutcell_comb())) continue;
                if (CUT_ATOM_UTIL::is_drix_marked_reg(load)) {
                    // This break leaves only the scan of one output. The flag carries the decision
                    // to the outer loop and keeps the atom out of the cache.
                    dropped = true;
                    break;
                }
                // A load whose input has a top-level port map entry is passed over. With loads L1
                // (mapped) and L2 (unmapped), L2 is the one considered.
                if (!port_maps->get(U2B2_LOGICAL_PORT_FACTORY::create(fanout), U2B2_PORT_MAP_TOP_LEVEL).empty())
                    continue;
                // An output with a single load yields no candidate; it needs at least one further
                // load besides the one chosen.
                candidate = oterm->has_fanout_exactly(1, CDB_TRAVERSE::FLATTEN) ? nullptr : fanout;
                break;
            }
            if (dropped) break;
        }
        if (!dropped && candidate != nullptr) m_qfbk_iterm_cache.insert(atom, candidate);
    }
}
