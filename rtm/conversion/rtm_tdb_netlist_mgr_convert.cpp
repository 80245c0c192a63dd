// The conversion round of the timing-netlist manager: the collection is
// applied by the converters, then every converted slot gets its new keeper
// and its register delays.
#include <array>
#include <string>
#include <vector>

#include "host/cdb/cdb_atom.h"
#include "host/cfg/cfg.h"
#include "host/cut/cut_atom_util.h"
#include "host/gen/gen_profile_bins.h"
#include "host/sta/sta.h"
#include "host/tdb/tdb_netlist.h"
#include "host/ztcl/ztcl.h"
#include "rtm/config/rtm_assert.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_dbg.h"
#include "rtm/config/rtm_misc.h"
#include "rtm/config/rtm_perf.h"
#include "rtm/constraint_graph/rtm_constraint_graph.h"
#include "rtm/conversion/rtm_convert_prefetch.h"
#include "rtm/conversion/rtm_netlist_drix_converter.h"
#include "rtm/conversion/rtm_tdb_drix_converter.h"
#include "rtm/conversion/rtm_tdb_netlist_mgr.h"
#include "rtm/conversion/rtm_tdb_netlist_scopes.h"
#include "rtm/delay/rtm_corner_mgr.h"
#include "rtm/delay/rtm_delay_model.h"
#include "rtm/clock/rtm_clock_map.h"
#include "rtm/clock/rtm_early_retime.h"
#include "rtm/flow/rtm_flow_state.h"
#include "rtm/netlist/rtm_netlist.h"

namespace {

constexpr unsigned int l_post_bin_level = 0x7FFFFFFFu;

// Read once at load: whether the retimer sets the clock edges itself.
const bool s_apply_clock_delays_in_retimer = ::cfg_is_on("rtm_apply_clock_delays_in_retimer", true);

// The attribute promises the compiler that control does not come back from here, so report() must
// not return. The planning loop of post_drix_conversion_work relies on it: it dereferences the
// keeper straight after the check that calls this.
[[noreturn]] void l_bad_record(const char* what, const RTM_DRIX_CONVERT_INFO& info, const RTM_DRIX_SLOT_MGR& mgr)
{
    const std::string text = std::string(what) + ": " + info.get_string(mgr);
    MSG_INTERNAL_ERROR::report(text.c_str(), "RTM", __FILE__, __LINE__);
}

// Opens a profile bin for the life of a block, so the bin is closed on each way out, early returns
// and exceptions included. It keeps the pointer and not a copy of the name, so the name must
// outlive the scope; a string literal does. Copying is deleted because two owners would close the
// same bin twice.
class L_BIN_SCOPE
{
public:
    explicit L_BIN_SCOPE(const char* bin) : m_bin(bin)
    {
        GEN_PROFILE_BINS::open_with_tag(m_bin, "RTM", l_post_bin_level);
    }
    ~L_BIN_SCOPE() { GEN_PROFILE_BINS::close(m_bin); }
    L_BIN_SCOPE(const L_BIN_SCOPE&) = delete;
    L_BIN_SCOPE& operator=(const L_BIN_SCOPE&) = delete;

private:
    const char* m_bin;
};

// True in both directions, register to combinational and combinational to register. A record that
// was a register and stays one is unchanged and keeps its keeper.
bool l_is_changed(const RTM_DRIX_CONVERT_INFO& info) { return info.get_was_reg() != info.get_is_reg(); }

// A null node gives an empty string, so the callers can build their messages without testing the
// node first.
std::string l_node_name(const TDB_NODE* node)
{
    std::string name;
    if (node != nullptr) node->get_string_name(name, 0);
    return name;
}

}  // namespace

// Runs one conversion round over m_convert_info. The incremental path converts in place; the other
// path resets the timing structures, converts, then initializes timing again and rereads the
// constraints. Both end in post_drix_conversion_work, which leaves m_convert_info empty, so the
// collection must be filled anew before the next round.
void RTM_TDB_NETLIST_MGR::do_drix_conversion()
{
    const RTM_PAUSED_BIN_SCOPE scope(m_flow_state->perf(), "do_drix_conversion");
    RTM_DBG::msg("do_drix_conversion");
    RTM_ASSERT(m_tdb_netlist != nullptr);

    const RTM_CONSTRAINT_GRAPH* graph = m_flow_state->constraint_graph();
    // Captures by reference, so the second call reads the counts as they stand after the
    // conversion. A netlist or graph that does not exist is logged as 0.
    auto log_counts = [&](const char* when) {
        RTM_DBG::msg("%s-drix convert: TDB nodes %d TDB edges %d RTM nodes %d RTM edges %d Constraints %u", when,
                     m_tdb_netlist->get_node_count(), m_tdb_netlist->get_edge_count(),
                     m_rtm_netlist != nullptr ? m_rtm_netlist->get_num_nodes() : 0,
                     m_rtm_netlist != nullptr ? m_rtm_netlist->get_num_edges() : 0,
                     graph != nullptr ? graph->get_num_edges() : 0u);
    };
    log_counts("Pre");
    if (RTM_CFG::RTM_NETLIST_TEST_COMPARE.m_value && m_rtm_netlist != nullptr) m_rtm_netlist->compare_to_tdb();

    // Without an RTM netlist, or when it is set to expand the TDB REs, the TDB converter does the
    // work; in the second case the RTM netlist gets its own conversion at the start of
    // post_drix_conversion_work. Otherwise the RTM netlist's converter does it here, and the later
    // step is skipped.
    auto convert = [&] {
        if (m_rtm_netlist == nullptr || RTM_CFG::RTM_NETLIST_EXPAND_TDB_RES.m_value)
            m_tdb_converter->drix_convert(m_convert_info);
        else
            m_rtm_netlist_converter->drix_convert_no_tdb_re(m_convert_info);
    };

    // Incremental mode is accepted only together with RTM_USE_KX2_INCREMENTAL_TDB; without that
    // setting the round stops with an internal error before anything is converted.
    if (m_flow_state->is_sta_incremental_mode()) {
        if (!RTM_CFG::RTM_USE_KX2_INCREMENTAL_TDB.m_value)
            MSG_INTERNAL_ERROR::report("RTM_CFG::RTM_USE_KX2_INCREMENTAL_TDB", "RTM", __FILE__, __LINE__);
        RTM_DBG::msg("Doing incremental RTM_TDB_DRIX_CONVERTER tdb update for DRIX");
        convert();
    } else {
        RTM_DBG::msg("Doing old-style incremental tdb update for DRIX");
        {
            // The inner braces end this scope before convert() runs. A second scope covers the
            // rebuild further down, so the conversion itself runs outside both.
            const RTM_OBSERVER_SCOPE observers(m_rtm_netlist);
            sta_reset_timing_structures(false);
        }
        sta_get_db_mgr()->set_db_entry(m_flow_state->chip_db());
        convert();
        {
            const RTM_OBSERVER_SCOPE observers(m_rtm_netlist);
            sta_initialize_after_tdb_build(m_cmp_facade, m_atom_netlist);
            // A run state made without an interpreter uses the host's.
            Tcl_Interp* interp = m_interp != nullptr ? m_interp : ztcl_get_interpreter();
            RTM_ASSERT(interp != nullptr);
            // The length of -1 makes Tcl read the script up to its terminating null, and
            // TCL_EVAL_GLOBAL runs it at global level whatever procedure is active. Any result but
            // TCL_OK is an error, since the update that follows needs the constraints to have been
            // read.
            const int tcl_result = Tcl_EvalEx(interp, "read_sdc", -1, TCL_EVAL_GLOBAL);
            if (tcl_result != TCL_OK) MSG_INTERNAL_ERROR::report("tcl_result == TCL_OK", "RTM", __FILE__, __LINE__);
            sta_update_tdb_netlist_after_read_sdc(true, 0, false);
        }
        if (m_rtm_netlist != nullptr) {
            // Comes after the rebuild and before the optional comparison, so that the comparison
            // sees the RTM netlist with the added edges already handled.
            m_rtm_netlist->handle_added_edges();
            if (RTM_CFG::RTM_NETLIST_TEST_COMPARE.m_value) m_rtm_netlist->compare_to_tdb();
        }
    }

    post_drix_conversion_work();
    log_counts("Post");
}

// Finds the node that holds the register after the conversion, as a handle of the kind the current
// netlist uses. The record's RTM node wins; failing that, its TDB node is used directly or, on an
// RTM-based netlist, translated to an RTM node. An empty handle means the record names no new
// node, and the caller must test for it.
RNL_NODE_P RTM_TDB_NETLIST_MGR::find_new_keeper(const RTM_DRIX_CONVERT_INFO& info) const
{
    if (info.m_new_rtm_node != nullptr) {
        m_rnl_netlist->check_type(info.m_new_rtm_node);
        return RNL_NODE_P(info.m_new_rtm_node);
    }
    if (!m_rnl_netlist->is_rtm_based()) {
        if (info.m_new_tdb_node == nullptr) return RNL_NODE_P();
        m_rnl_netlist->check_type(info.m_new_tdb_node);
        return RNL_NODE_P(info.m_new_tdb_node);
    }
    // A record that has just a TDB node on an RTM-based netlist is expected only when TDB REs are
    // expanded, so any other setting is reported here instead of being translated.
    if (!RTM_CFG::RTM_NETLIST_EXPAND_TDB_RES.m_value)
        MSG_INTERNAL_ERROR::report("RTM_CFG::RTM_NETLIST_EXPAND_TDB_RES", "RTM", __FILE__, __LINE__);
    if (info.m_new_tdb_node == nullptr) return RNL_NODE_P();
    const TDB_NETLIST* tdb_netlist = m_rtm_netlist->get_tdb_netlist();
    RTM_ASSERT(tdb_netlist != nullptr);
    RTM_NODE* rtm_node = m_rtm_netlist->rtm_node_from_tdb_node(info.m_new_tdb_node);
    // The direct lookup can find nothing. The node is then reached through its RE global id, which
    // both netlists can resolve; here an illegal id or an id without an RTM node fails an
    // assertion and does not yield an empty handle.
    if (rtm_node == nullptr) {
        const unsigned int gid = tdb_netlist->get_re_gid_for_node(info.m_new_tdb_node);
        RTM_ASSERT(gid != DEV_ILLEGAL_GLOBAL_ID);
        rtm_node = m_rtm_netlist->get_node_for_re_gid(gid);
        RTM_ASSERT(rtm_node != nullptr);
    }
    return RNL_NODE_P(rtm_node);
}

// Applies the converted records in three passes: find each changed record's target ids, release
// the old keepers, then register the new keepers and write the delays. The passes must stay apart,
// because the first one can still reject a record while the slot maps are untouched.
void RTM_TDB_NETLIST_MGR::post_drix_conversion_work()
{
    const L_BIN_SCOPE bin("post_drix_conversion_work");
    RTM_DRIX_SLOT_MGR& slot_mgr = *m_drix_slot_mgr;

    // This is the RTM half of the round when the TDB converter did the first half. It runs before
    // the planning loop because find_new_keeper looks up RTM nodes there.
    if (m_rtm_netlist != nullptr && RTM_CFG::RTM_NETLIST_EXPAND_TDB_RES.m_value)
        m_rtm_netlist_converter->drix_convert(m_convert_info);

    // Every changed record's new keeper and anchor are found before any map
    // changes, so a record that cannot be applied leaves the maps whole.
    struct L_TARGET
    {
        int keeper_id = RTM_GENERIC_VECTOR_MAP::EMPTY;
        int anchor_id = RTM_GENERIC_VECTOR_MAP::EMPTY;
    };
    // Runs parallel to m_convert_info by index, so the collection must not be resized or reordered
    // until the last loop is done.
    std::vector<L_TARGET> targets(m_convert_info.size());
    for (size_t i = 0; i < m_convert_info.size(); ++i) {
        rtm_prefetch_convert_anchor(m_rtm_netlist, m_convert_info, i);
        const RTM_DRIX_CONVERT_INFO& convert_info = m_convert_info[i];
        // Unchanged records keep both ids at EMPTY, and the last loop skips registration for them
        // by the same test. They must be registers: a record that is combinational both before and
        // after fails the assertion.
        if (!l_is_changed(convert_info)) {
            RTM_ASSERT(convert_info.get_is_reg());
            continue;
        }
        const RNL_NODE_P keeper = find_new_keeper(convert_info);
        if (!keeper) l_bad_record("conversion record has no new keeper", convert_info, slot_mgr);
        const RNL_NODE_P anchor_node = m_rnl_netlist->find_node(convert_info.m_slot_id);
        RTM_ASSERT(anchor_node != nullptr);
        targets[i].keeper_id = keeper->get_debug_id();
        targets[i].anchor_id = anchor_node->get_debug_id();
        // EMPTY is also the starting value of a target, so a node whose id equals it is refused.
        // After this loop each changed record has two usable ids.
        if (targets[i].keeper_id == RTM_GENERIC_VECTOR_MAP::EMPTY ||
            targets[i].anchor_id == RTM_GENERIC_VECTOR_MAP::EMPTY)
            l_bad_record("conversion record has a node id out of range", convert_info, slot_mgr);
    }

    // All releases come before the first registration. Suppose slot 3 is to take a keeper that
    // slot 9 still holds, and both records changed: in a single pass the keeper would still be
    // taken when slot 3 registers it, or the later release for slot 9 could undo the new entry.
    for (const RTM_DRIX_CONVERT_INFO& info : m_convert_info)
        if (l_is_changed(info)) slot_mgr.release_keeper_of_slot(info.m_slot_id);

    for (size_t i = 0; i < m_convert_info.size(); ++i) {
        rtm_prefetch_convert_anchor(m_rtm_netlist, m_convert_info, i);
        const RTM_DRIX_CONVERT_INFO& info = m_convert_info[i];
        // A register that stays where it is can still have a new clock source or clock hop in its
        // record, so its clock edge is brought up to date.
        if (!l_is_changed(info)) {
            set_clock_edge_delay(info);
            continue;
        }
        // The anchor id comes first and the keeper id second. Both are plain ints, so swapping
        // them would compile without complaint.
        slot_mgr.register_keeper(targets[i].anchor_id, targets[i].keeper_id, info.get_slot_type());
        const bool is_ff = info.get_slot_type() == RTM_NODE_TYPE_FF;
        // Only changed records get here, so the new state alone gives the direction: a register
        // now was combinational before, and the other way round.
        if (info.get_is_reg()) {
            if (is_ff)
                convert_ff_comb_delays_to_reg(info);
            else
                convert_non_ff_comb_delays_to_reg(info);
        } else {
            if (is_ff)
                convert_ff_reg_delays_to_comb(info);
            else
                convert_non_ff_reg_delays_to_comb(info);
        }
    }

    // The records go with their room: the next solve refills them from empty
    // and a round's worth (megabytes on a large design) would sit idle
    // through it.
    RTM_DRIX_CONVERT_INFO_COLLECTION().swap(m_convert_info);
    // Called once per round, after the last delay is written and with m_convert_info already
    // empty, so nothing it triggers can read this round's records.
    netlist_updated();
}

// Gives an FF that becomes a register its own timing back: setup and hold values on the
// synchronous edges, tco on the single fanout edge, then the clock edge. The values come from
// m_original_ff_delays, keyed by edge id, and not from the delay model that the non-FF variant
// uses.
void RTM_TDB_NETLIST_MGR::convert_ff_comb_delays_to_reg(const RTM_DRIX_CONVERT_INFO& info)
{
    TDB_NODE* reg_tdb_node = info.m_new_tdb_node;
    RTM_ASSERT(reg_tdb_node != nullptr);
    RTM_ASSERT(reg_tdb_node->is_reg());
    const CDB_ATOM_NODE* atom = tdb_get_atom_from_node(m_tdb_netlist, reg_tdb_node);
    RTM_ASSERT(atom != nullptr);
    const bool is_bypassed = CUT_DRIX_UTIL::is_ff_bypassed(atom);

    // Looks for the saved value first. A bypassed FF without one has its value computed instead.
    // For any other FF a missing entry raises the development assertion, and the value stays as
    // the caller set it, which is 0 in both calls.
    auto saved_or = [&](const TDB_EDGE* edge, const char* what, MC_MICRO_DELAYS& value) {
        const auto it = m_original_ff_delays.find(edge->get_id());
        if (it != m_original_ff_delays.end()) {
            value = it->second;
            return;
        }
        if (is_bypassed) {
            // The label passed in also selects the calculation by its second letter: "tsu_th" has
            // 's' and gets setup and hold, "tco" has 'c' and gets clock-to-output. Changing the
            // labels therefore changes behaviour, not just the message.
            if (what[1] == 's')
                get_ff_tsu_th_micro_delays(edge, value);
            else
                get_ff_tco_micro_delays(edge, value);
            return;
        }
        RTM_DEV_ASSERT(false, "Could not find %s microdelays for edge %d: %s -> %s", what[1] == 's' ? "tsu" : "tco",
                       edge->get_id(), l_node_name(edge->get_src_node()).c_str(),
                       l_node_name(edge->get_dst_node()).c_str());
    };

    std::vector<TDB_EDGE*> synch;
    // The edges are copied out first, so the walk over the node's edge list is finished before any
    // delay is stored.
    for (TDB_EDGE_ITER it = reg_tdb_node->begin_synch_edges(); it != TDB_NODE::end_edges(); ++it) synch.push_back(*it);
    for (TDB_EDGE* edge : synch) {
        MC_MICRO_DELAYS value(0);
        saved_or(edge, "tsu_th", value);
        store_mc_micro_delays(edge, true, value);
    }
    RTM_ASSERT(reg_tdb_node->fanout_edges_size() == 1);
    TDB_EDGE* fanout = *reg_tdb_node->begin_fanout();
    MC_MICRO_DELAYS tco(0);
    saved_or(fanout, "tco", tco);
    store_mc_micro_delays(fanout, false, tco);
    set_clock_edge_delay(info);
}

// Takes the register delays from the delay model for the slot, with the record's own hold value in
// place of the model's when it has one. The node must have exactly one synchronous edge and one
// fanout edge, except for a pre-placed RE, whose data delays are left as they are.
void RTM_TDB_NETLIST_MGR::convert_non_ff_comb_delays_to_reg(const RTM_DRIX_CONVERT_INFO& info)
{
    TDB_NODE* reg_tdb_node = info.m_new_tdb_node;
    RTM_ASSERT(reg_tdb_node != nullptr);
    RTM_ASSERT(reg_tdb_node->is_reg());
    const RTM_DRIX_SLOT slot = m_drix_slot_mgr->get_slot_from_slot_id(info.m_slot_id);
    if (!(slot.get_type() == RTM_NODE_TYPE_RE && slot.is_drix_pre_placed())) {
        if (reg_tdb_node->deprecated_synch_edges_size() != 1)
            MSG_INTERNAL_ERROR::report("reg_tdb_node->deprecated_synch_edges_size() == 1", "RTM", __FILE__, __LINE__);
        const RTM_DELAY_MODEL* model = m_flow_state->delay_model();
        RTM_ASSERT(model != nullptr);
        const int th = get_convert_info_th(info);
        MC_MICRO_DELAYS tsu_th = model->get_mc_drix_tsu_th(slot);
        // INVALID_DELAY means the record has no hold value. With th = 35 the min fields become 35
        // in every corner; with no value they become 0 if RTM_SUPPRESS_HOLD_IN_A2T is on and keep
        // the model's numbers if it is off. The max fields are never touched.
        if (th != MC_MICRO_DELAYS::INVALID_DELAY || RTM_CFG::RTM_SUPPRESS_HOLD_IN_A2T.m_value) {
            const int hold = th != MC_MICRO_DELAYS::INVALID_DELAY ? th : 0;
            for (unsigned long c = 0; c < tsu_th.size(); ++c) {
                tsu_th[c].min_rise = hold;
                tsu_th[c].min_fall = hold;
            }
        }
        store_mc_micro_delays(*reg_tdb_node->begin_synch_edges(), true, tsu_th);
        if (reg_tdb_node->fanout_edges_size() != 1)
            MSG_INTERNAL_ERROR::report("reg_tdb_node->fanout_edges_size() == 1", "RTM", __FILE__, __LINE__);
        store_mc_micro_delays(*reg_tdb_node->begin_fanout(), false, model->get_mc_drix_tco(slot));
    }
    // Outside early retiming, set_clock_edge_delay looks the hop id up in the hop manager, so a
    // record with -1 must not reach it. Early retiming after placement takes its clock delays from
    // m_er_data and needs no hop id.
    if (info.m_clk_re_hop_id != -1 || (m_is_in_early_rtm && RTM_CFG::RTM_EARLY_RETIMING_POST_PLACEMENT.m_value))
        set_clock_edge_delay(info);
}

// Moves the delay through a former FF onto its fanin edges and zeroes its single fanout edge, so a
// path through the node counts it once. The saved tco goes into the data-to-output value of each
// fanin.
void RTM_TDB_NETLIST_MGR::convert_ff_reg_delays_to_comb(const RTM_DRIX_CONVERT_INFO& info)
{
    TDB_NODE* comb_tdb_node = info.m_new_tdb_node;
    RTM_ASSERT(comb_tdb_node != nullptr);
    const CDB_ATOM_NODE* atom = tdb_get_atom_from_node(m_tdb_netlist, comb_tdb_node);
    RTM_ASSERT(atom != nullptr);
    const bool is_bypassed = CUT_DRIX_UTIL::is_ff_bypassed(atom);
    const RTM_DRIX_SLOT slot = m_drix_slot_mgr->get_slot_from_slot_id(info.m_slot_id);
    bool is_placeholder = false;
    bool is_pseudo_port = false;
    bool is_ce_loop_port = false;
    // For other slot types the three flags stay false, so each fanin edge gets the computed
    // data-to-output delay.
    if (slot.get_type() == RTM_NODE_TYPE_FF) {
        RTM_ASSERT(slot.is_rtm_invariant_oterm());
        const RTM_INVARIANT_OTERM& oterm = slot.get_invariant_oterm();
        is_placeholder = slot.is_drix_placeholder();
        is_pseudo_port = oterm.is_pseudo_type();
        is_ce_loop_port = oterm.m_type == RTM_INVARIANT_OTERM::ce_loop_type;
    }
    RTM_ASSERT(!comb_tdb_node->is_reg());
    RTM_ASSERT(comb_tdb_node->fanout_edges_size() == 1);
    TDB_EDGE* fanout = *comb_tdb_node->begin_fanout();

    // Stays 0 when a bypassed FF has no saved value, which is allowed. For an FF that is not
    // bypassed the missing entry raises the development assertion.
    MC_MICRO_DELAYS tco(0);
    const auto it = m_original_ff_delays.find(fanout->get_id());
    if (it != m_original_ff_delays.end()) {
        tco = it->second;
    } else if (!is_bypassed) {
        std::string edge_text;
        edge_string_name<const TDB_EDGE*, TDB_NETLIST>(fanout, m_tdb_netlist, edge_text);
        RTM_DEV_ASSERT(false, "Could not find tco microdelays for edge %s", edge_text.c_str());
    }

    std::vector<TDB_EDGE*> fanins;
    for (TDB_EDGE_ITER e = comb_tdb_node->begin_fanin(); e != TDB_NODE::end_edges(); ++e) fanins.push_back(*e);
    for (TDB_EDGE* edge : fanins) {
        // The order of the tests matters: a placeholder gets zero delay even if its port is also a
        // pseudo type. A pseudo port gets a fixed delay, RTM_CE_LOOP_BYPASS_DELAY for a ce-loop
        // port and 0 for the others.
        if (is_placeholder) {
            rtm_zero_edge_delay_all_corners(edge, m_corner_mgr);
        } else if (is_pseudo_port) {
            rtm_set_fixed_edge_delay_all_corners(edge, is_ce_loop_port ? RTM_CFG::RTM_CE_LOOP_BYPASS_DELAY.m_value : 0,
                                                 m_corner_mgr);
        } else {
            MC_MICRO_DELAYS tdq;
            get_tdq_delays(edge, fanout, tco, false, tdq);
            store_mc_micro_delays(edge, false, tdq);
        }
    }
    // Zeroed last, because get_tdq_delays is handed this edge in the loop above.
    rtm_zero_edge_delay_all_corners(fanout, m_corner_mgr);
}

// Walks back from the keeper over its clock edge to the clock node, and on to that node's first
// fanin edge, which gets the new source and delays. Early retiming uses averaged clock delays, or
// changes just the source; later rounds use the delays of the record's RE hop. When the retimer
// does not apply clock delays, neither source nor delays change.
void RTM_TDB_NETLIST_MGR::set_clock_edge_delay(const RTM_DRIX_CONVERT_INFO& info)
{
    if (!s_apply_clock_delays_in_retimer) return;
    const DRIX::UTIL& util = m_drix_slot_mgr->drix_util();
    const TDB_NODE* keeper = info.m_new_tdb_node;
    RTM_ASSERT(keeper != nullptr);
    TDB_EDGE* clk_edge =
        const_cast<TDB_EDGE*>(RTM_NEAREST_CLOCK_MAP::get_clock_edge_from_keeper(keeper, m_tdb_netlist, util));
    RTM_ASSERT(clk_edge != nullptr);
    TDB_NODE* clk_node = clk_edge->get_src_node();
    if (clk_node == nullptr) MSG_INTERNAL_ERROR::report("clk_node != nullptr", "RTM", __FILE__, __LINE__);
    if (clk_node->fanin_edges_empty()) {
        const std::string text = "clk node id " + std::to_string(clk_node->get_id());
        MSG_INTERNAL_ERROR::report(text.c_str(), "RTM", __FILE__, __LINE__);
    }
    TDB_EDGE* clk_input_edge = *clk_node->begin_fanin();
    if (clk_input_edge == nullptr) MSG_INTERNAL_ERROR::report("clk_input_edge != nullptr", "RTM", __FILE__, __LINE__);
    TDB_NODE* new_src = const_cast<TDB_NODE*>(info.m_clk_src_node);
    const std::vector<TDB_CORNER*>& corners = m_corner_mgr->get_corners();

    if (m_is_in_early_rtm) {
        if (clk_input_edge->get_src_node() != new_src) clk_input_edge->swap_src_node(m_tdb_netlist, new_src);
        // Before placement-aware early retiming is enabled, changing the source is the whole job
        // and the edge keeps its delays.
        if (!RTM_CFG::RTM_EARLY_RETIMING_POST_PLACEMENT.m_value) return;
        const CDB_ATOM_OTERM* clk_oterm = RTM_NEAREST_CLOCK_MAP::get_clock_oterm_from_clk_node(new_src, util);
        if (clk_oterm == nullptr) MSG_INTERNAL_ERROR::report("clk_oterm != nullptr", "RTM", __FILE__, __LINE__);
        RTM_ASSERT(m_er_data != nullptr);
        for (const TDB_CORNER* corner : corners) {
            RTM_EARLY_RETIME::CLOCK_DELAY delay;
            m_er_data->get_avg_clk_ic_delay(clk_oterm, delay, corner);
            clk_input_edge->set_4_delays(delay.m_max_rise, delay.m_min_rise, delay.m_max_fall, delay.m_min_fall,
                                         corner);
        }
        clk_input_edge->swap_dst_node(m_tdb_netlist, clk_input_edge->get_dst_node(), clk_input_edge->get_fanin_type());
        return;
    }

    const int re_hop_id = info.m_clk_re_hop_id;
    if (m_tdb_netlist->get_re_hop_manager().get_gid(re_hop_id) == DEV_ILLEGAL_GLOBAL_ID)
        MSG_INTERNAL_ERROR::report("re_hop_mgr->get_gid(re_hop_id) != DEV_ILLEGAL_GLOBAL_ID", "RTM", __FILE__,
                                   __LINE__);
    // The edge already uses the wanted hop, so nothing is written. The branch just checks that the
    // delays still match the hop and that the source is the expected one, and raises a development
    // assertion if not.
    if (m_tdb_netlist->get_re_hop_for_ic_edge(clk_input_edge) == re_hop_id) {
        if (!compare_clock_delays_to_re_hop_delays(clk_input_edge, re_hop_id)) {
            std::string edge_text;
            edge_string_name<const TDB_EDGE*, TDB_NETLIST>(clk_input_edge, m_tdb_netlist, edge_text);
            RTM_DEV_ASSERT(false, "delay mismatch on re_hop_id %u for edge %s", static_cast<unsigned int>(re_hop_id),
                           edge_text.c_str());
        }
        if (clk_input_edge->get_src_node() == new_src) return;
        const std::string slot_text =
            m_drix_slot_mgr->get_slot_from_slot_id(info.m_slot_id).get_detailed_string(*m_drix_slot_mgr);
        RTM_DEV_ASSERT(false, "same re_hop_id for %s but clocks changed: %s => %s", slot_text.c_str(),
                       l_node_name(clk_input_edge->get_src_node()).c_str(), l_node_name(new_src).c_str());
        return;
    }
    m_tdb_netlist->override_re_hop_for_ic_edge(clk_input_edge, re_hop_id);
    // The correction goes on the edge from the clock node to the keeper, while the loop below puts
    // the hop's own delays on the edge before it. The two add up along the clock path.
    if (RTM_CFG::RTM_ENABLE_CLOCK_MAP_DELAYS.m_value) set_clock_edge_delta_delay(keeper, clk_edge, re_hop_id);
    for (const TDB_CORNER* corner : corners) {
        const TDB_RE_HOP_DELAYS& hops = m_tdb_netlist->get_re_hop_delays(corner);
        if (!hops.has_re_hop(re_hop_id)) MSG_INTERNAL_ERROR::report("has_re_hop(id)", "RTM", __FILE__, __LINE__);
        const std::array<float, 4>& v = hops.get_re_hop(re_hop_id);
        // The hop array holds max rise, max fall, min rise, min fall, but the setter takes max
        // rise, min rise, max fall, min fall, hence the indices 0, 2, 1, 3. Values equal to 10,
        // 12, 7 and 8 ps are passed as 10, 7, 12, 8. compare_clock_delays_to_re_hop_delays uses
        // the same mapping and must change with this one.
        clk_input_edge->set_4_delays(mc_seconds_to_ps(v[0]), mc_seconds_to_ps(v[2]), mc_seconds_to_ps(v[1]),
                                     mc_seconds_to_ps(v[3]), corner);
    }
    if (clk_input_edge->get_src_node() != new_src) clk_input_edge->swap_src_node(m_tdb_netlist, new_src);
}

// Writes the difference between the slot's clock delay and the leaf delay of the hop, corner by
// corner. With a slot max rise of 52 and a leaf max rise of 45 the edge gets 7, which brings a hop
// of 45 back to 52.
void RTM_TDB_NETLIST_MGR::set_clock_edge_delta_delay(const TDB_NODE* keeper, TDB_EDGE* clock_edge, int re_hop_id)
{
    const RNL_NODE_P reg_rnl_node =
        m_rtm_netlist != nullptr ? RNL_NODE_P(m_rtm_netlist->rtm_node_from_tdb_node(keeper)) : RNL_NODE_P(keeper);
    if (!reg_rnl_node) MSG_INTERNAL_ERROR::report("reg_rnl_node", "RTM", __FILE__, __LINE__);
    const RTM_DRIX_SLOT slot(RTM_DRIX_NODE_TRAIT_KEEPER, reg_rnl_node, *m_drix_slot_mgr);
    const RTM_NEAREST_CLOCK_MAP* clock_map = m_flow_state->clock_map();
    RTM_ASSERT(clock_map != nullptr);
    const TDB_RE_HOP_MANAGER* hop_mgr = &m_tdb_netlist->get_re_hop_manager();
    bool found_slot = false;
    const MC_MICRO_DELAYS slot_delay = clock_map->get_leaf_clock_re_delay_from_slot(slot, hop_mgr, found_slot);
    bool found_leaf = false;
    const MC_MICRO_DELAYS leaf_delay =
        clock_map->get_leaf_clock_re_delay_from_tdb_re_hop_id(re_hop_id, hop_mgr, found_leaf);
    // Both delays are needed for a meaningful difference. If either is missing, zeros are written,
    // so no earlier correction stays on the edge.
    const MC_MICRO_DELAYS delta = found_slot && found_leaf ? slot_delay - leaf_delay : MC_MICRO_DELAYS(0);
    // The index serves both the delay list and the corner manager, so the two must keep the same
    // corner order.
    for (unsigned long i = 0; i < delta.size(); ++i) {
        const MICRO_DELAYS& d = delta[i];
        clock_edge->set_4_delays(d.max_rise, d.min_rise, d.max_fall, d.min_fall, m_corner_mgr->get_corner(i));
    }

    // Everything after this return is logging; code that changes state has to go above it.
    if (!RTM_CFG::RTM_TDB_NETLIST_MGR_EXTRA_VERBOSE.m_value || !MSG_D::debug_messages_enabled("RTM", 2)) return;
    // Prints the min values before the max values, unlike the argument order of set_4_delays, so
    // the columns must not be read in the setter's order.
    auto corner_lines = [](const MC_MICRO_DELAYS& value) {
        for (unsigned long i = 0; i < value.size(); ++i)
            RTM_DBG::msg("    [%lu]: %4d %4d %4d %4d", i, value[i].min_rise, value[i].min_fall, value[i].max_rise,
                         value[i].max_fall);
    };
    const std::string slot_text = slot.get_detailed_string(*m_drix_slot_mgr);
    if (found_slot) {
        RTM_DBG::msg("Got slot clock delays for %s:", slot_text.c_str());
        corner_lines(slot_delay);
    } else {
        RTM_DBG::msg("NO slot clock delays for %s:", slot_text.c_str());
    }
    if (found_leaf) {
        RTM_DBG::msg("Got clock leaf delays for %d:", re_hop_id);
        corner_lines(leaf_delay);
    } else {
        RTM_DBG::msg("No clock leaf delays for %d:", re_hop_id);
    }
    if (!found_slot || !found_leaf) RTM_DBG::msg("Missing clock delays so using zero delta");
    RTM_DBG::msg("Using delta delays:");
    corner_lines(delta);
}

// Compares whole picoseconds exactly, which works because set_clock_edge_delay writes the same
// conversion of the same floats. The first differing corner gives false; a hop missing from a
// corner is an internal error and not a mismatch.
bool RTM_TDB_NETLIST_MGR::compare_clock_delays_to_re_hop_delays(const TDB_EDGE* edge, int re_hop_id) const
{
    for (const TDB_CORNER* corner : m_corner_mgr->get_corners()) {
        const TDB_RE_HOP_DELAYS& hops = m_tdb_netlist->get_re_hop_delays(corner);
        if (!hops.has_re_hop(re_hop_id)) MSG_INTERNAL_ERROR::report("has_re_hop(id)", "RTM", __FILE__, __LINE__);
        const std::array<float, 4>& v = hops.get_re_hop(re_hop_id);
        int max_rise = 0, min_rise = 0, max_fall = 0, min_fall = 0;
        edge->get_4_delays(max_rise, min_rise, max_fall, min_fall, corner);
        if (max_rise != mc_seconds_to_ps(v[0]) || min_rise != mc_seconds_to_ps(v[2]) ||
            max_fall != mc_seconds_to_ps(v[1]) || min_fall != mc_seconds_to_ps(v[3]))
            return false;
    }
    return true;
}
