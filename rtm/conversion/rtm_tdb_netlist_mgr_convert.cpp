// The conversion round of the timing-netlist manager: the collection is
// applied by the converters, then every converted slot gets its new keeper
// and its register delays.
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
#include "rtm/conversion/rtm_netlist_drix_converter.h"
#include "rtm/conversion/rtm_tdb_drix_converter.h"
#include "rtm/conversion/rtm_tdb_netlist_mgr.h"
#include "rtm/delay/rtm_corner_mgr.h"
#include "rtm/delay/rtm_delay_model.h"
#include "rtm/flow/rtm_flow_state.h"
#include "rtm/netlist/rtm_netlist.h"

namespace {

constexpr unsigned int l_conversion_bin_level = 0x7FFFFEFFu;
constexpr unsigned int l_post_bin_level = 0x7FFFFFFFu;

// Read once at load: whether the retimer sets the clock edges itself.
const bool s_apply_clock_delays_in_retimer = ::cfg_is_on("rtm_apply_clock_delays_in_retimer", true);

[[noreturn]] void l_not_built(const std::string& name)
{
    const std::string text = "not built yet: " + name;
    MSG_INTERNAL_ERROR::report(text.c_str(), "RTM", __FILE__, __LINE__);
}

[[noreturn]] void l_bad_record(const char* what, const RTM_DRIX_CONVERT_INFO& info, const RTM_DRIX_SLOT_MGR& mgr)
{
    const std::string text = std::string(what) + ": " + info.get_string(mgr);
    MSG_INTERNAL_ERROR::report(text.c_str(), "RTM", __FILE__, __LINE__);
}

// Pauses the instruction counter and keeps a profile bin open for a scope;
// on the way out the bin is closed first, the counter enabled second.
class L_CONVERSION_SCOPE
{
public:
    L_CONVERSION_SCOPE(RTM_PERF* perf, const char* bin) : m_perf(perf), m_bin(bin)
    {
        if (m_perf != nullptr) m_perf->disable();
        GEN_PROFILE_BINS::open_with_tag(m_bin, "RTM", l_conversion_bin_level);
    }
    ~L_CONVERSION_SCOPE()
    {
        GEN_PROFILE_BINS::close(m_bin);
        if (m_perf != nullptr) m_perf->enable();
    }
    L_CONVERSION_SCOPE(const L_CONVERSION_SCOPE&) = delete;
    L_CONVERSION_SCOPE& operator=(const L_CONVERSION_SCOPE&) = delete;

private:
    RTM_PERF* m_perf;
    const char* m_bin;
};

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

// Attaches the retiming netlist's host observers for a scope (nothing
// without a retiming netlist).
class L_OBSERVER_SCOPE
{
public:
    explicit L_OBSERVER_SCOPE(RTM_NETLIST* rtm_netlist) : m_rtm_netlist(rtm_netlist)
    {
        if (m_rtm_netlist != nullptr) m_rtm_netlist->get_tdb_callback().attach_or_detach_observers(true);
    }
    ~L_OBSERVER_SCOPE()
    {
        if (m_rtm_netlist != nullptr) m_rtm_netlist->get_tdb_callback().attach_or_detach_observers(false);
    }
    L_OBSERVER_SCOPE(const L_OBSERVER_SCOPE&) = delete;
    L_OBSERVER_SCOPE& operator=(const L_OBSERVER_SCOPE&) = delete;

private:
    RTM_NETLIST* m_rtm_netlist;
};

bool l_is_changed(const RTM_DRIX_CONVERT_INFO& info) { return info.get_was_reg() != info.get_is_reg(); }

std::string l_node_name(const TDB_NODE* node)
{
    std::string name;
    if (node != nullptr) node->get_string_name(name, 0);
    return name;
}

}  // namespace

void RTM_TDB_NETLIST_MGR::do_drix_conversion()
{
    const L_CONVERSION_SCOPE scope(m_flow_state->perf(), "do_drix_conversion");
    RTM_DBG::msg("do_drix_conversion");
    RTM_ASSERT(m_tdb_netlist != nullptr);

    const RTM_CONSTRAINT_GRAPH* graph = m_flow_state->constraint_graph();
    auto log_counts = [&](const char* when) {
        RTM_DBG::msg("%s-drix convert: TDB nodes %d TDB edges %d RTM nodes %d RTM edges %d Constraints %u", when,
                     m_tdb_netlist->get_node_count(), m_tdb_netlist->get_edge_count(),
                     m_rtm_netlist != nullptr ? m_rtm_netlist->get_num_nodes() : 0,
                     m_rtm_netlist != nullptr ? m_rtm_netlist->get_num_edges() : 0,
                     graph != nullptr ? graph->get_num_edges() : 0u);
    };
    log_counts("Pre");
    if (RTM_CFG::RTM_NETLIST_TEST_COMPARE.m_value && m_rtm_netlist != nullptr) m_rtm_netlist->compare_to_tdb();

    auto convert = [&] {
        if (m_rtm_netlist == nullptr || RTM_CFG::RTM_NETLIST_EXPAND_TDB_RES.m_value)
            m_tdb_converter->drix_convert(m_convert_info);
        else
            m_rtm_netlist_converter->drix_convert_no_tdb_re(m_convert_info);
    };

    if (m_flow_state->is_sta_incremental_mode()) {
        if (!RTM_CFG::RTM_USE_KX2_INCREMENTAL_TDB.m_value)
            MSG_INTERNAL_ERROR::report("RTM_CFG::RTM_USE_KX2_INCREMENTAL_TDB", "RTM", __FILE__, __LINE__);
        RTM_DBG::msg("Doing incremental RTM_TDB_DRIX_CONVERTER tdb update for DRIX");
        convert();
    } else {
        RTM_DBG::msg("Doing old-style incremental tdb update for DRIX");
        {
            const L_OBSERVER_SCOPE observers(m_rtm_netlist);
            sta_reset_timing_structures(false);
        }
        sta_get_db_mgr()->set_db_entry(m_flow_state->chip_db());
        convert();
        {
            const L_OBSERVER_SCOPE observers(m_rtm_netlist);
            sta_initialize_after_tdb_build(m_cmp_facade, m_atom_netlist);
            // A run state made without an interpreter uses the host's.
            Tcl_Interp* interp = m_interp != nullptr ? m_interp : ztcl_get_interpreter();
            RTM_ASSERT(interp != nullptr);
            const int tcl_result = Tcl_EvalEx(interp, "read_sdc", -1, TCL_EVAL_GLOBAL);
            if (tcl_result != TCL_OK) MSG_INTERNAL_ERROR::report("tcl_result == TCL_OK", "RTM", __FILE__, __LINE__);
            sta_update_tdb_netlist_after_read_sdc(true, 0, false);
        }
        if (m_rtm_netlist != nullptr) {
            m_rtm_netlist->handle_added_edges();
            if (RTM_CFG::RTM_NETLIST_TEST_COMPARE.m_value) m_rtm_netlist->compare_to_tdb();
        }
    }

    post_drix_conversion_work();
    log_counts("Post");
}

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
    if (!RTM_CFG::RTM_NETLIST_EXPAND_TDB_RES.m_value)
        MSG_INTERNAL_ERROR::report("RTM_CFG::RTM_NETLIST_EXPAND_TDB_RES", "RTM", __FILE__, __LINE__);
    if (info.m_new_tdb_node == nullptr) return RNL_NODE_P();
    const TDB_NETLIST* tdb_netlist = m_rtm_netlist->get_tdb_netlist();
    RTM_ASSERT(tdb_netlist != nullptr);
    RTM_NODE* rtm_node = m_rtm_netlist->rtm_node_from_tdb_node(info.m_new_tdb_node);
    if (rtm_node == nullptr) {
        const unsigned int gid = tdb_netlist->get_re_gid_for_node(info.m_new_tdb_node);
        RTM_ASSERT(gid != DEV_ILLEGAL_GLOBAL_ID);
        rtm_node = m_rtm_netlist->get_node_for_re_gid(gid);
        RTM_ASSERT(rtm_node != nullptr);
    }
    return RNL_NODE_P(rtm_node);
}

void RTM_TDB_NETLIST_MGR::post_drix_conversion_work()
{
    const L_BIN_SCOPE bin("post_drix_conversion_work");
    RTM_DRIX_SLOT_MGR& slot_mgr = *m_drix_slot_mgr;

    if (m_rtm_netlist != nullptr && RTM_CFG::RTM_NETLIST_EXPAND_TDB_RES.m_value)
        m_rtm_netlist_converter->drix_convert(m_convert_info);

    // Every changed record's new keeper and anchor are found before any map
    // changes, so a record that cannot be applied leaves the maps whole.
    struct L_TARGET
    {
        int keeper_id = RTM_GENERIC_VECTOR_MAP::EMPTY;
        int anchor_id = RTM_GENERIC_VECTOR_MAP::EMPTY;
    };
    std::vector<L_TARGET> targets(m_convert_info.size());
    for (size_t i = 0; i < m_convert_info.size(); ++i) {
        const RTM_DRIX_CONVERT_INFO& convert_info = m_convert_info[i];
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
        if (targets[i].keeper_id == RTM_GENERIC_VECTOR_MAP::EMPTY ||
            targets[i].anchor_id == RTM_GENERIC_VECTOR_MAP::EMPTY)
            l_bad_record("conversion record has a node id out of range", convert_info, slot_mgr);
    }

    for (const RTM_DRIX_CONVERT_INFO& info : m_convert_info)
        if (l_is_changed(info)) slot_mgr.release_keeper_of_slot(info.m_slot_id);

    for (size_t i = 0; i < m_convert_info.size(); ++i) {
        const RTM_DRIX_CONVERT_INFO& info = m_convert_info[i];
        if (!l_is_changed(info)) {
            set_clock_edge_delay(info);
            continue;
        }
        slot_mgr.register_keeper(targets[i].anchor_id, targets[i].keeper_id, info.get_slot_type());
        const bool is_ff = info.get_slot_type() == RTM_NODE_TYPE_FF;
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

    m_convert_info.clear();
    netlist_updated();
}

void RTM_TDB_NETLIST_MGR::convert_ff_comb_delays_to_reg(const RTM_DRIX_CONVERT_INFO& info)
{
    TDB_NODE* reg_tdb_node = info.m_new_tdb_node;
    RTM_ASSERT(reg_tdb_node != nullptr);
    RTM_ASSERT(reg_tdb_node->is_reg());
    const CDB_ATOM_NODE* atom = tdb_get_atom_from_node(m_tdb_netlist, reg_tdb_node);
    RTM_ASSERT(atom != nullptr);
    const bool is_bypassed = CUT_DRIX_UTIL::is_ff_bypassed(atom);

    auto saved_or = [&](const TDB_EDGE* edge, const char* what, MC_MICRO_DELAYS& value) {
        const auto it = m_original_ff_delays.find(edge->get_id());
        if (it != m_original_ff_delays.end()) {
            value = it->second;
            return;
        }
        if (is_bypassed) l_not_built(std::string("RTM_TDB_NETLIST_MGR::get_ff_") + what + "_micro_delays");
        RTM_DEV_ASSERT(false, "Could not find %s microdelays for edge %d: %s -> %s", what[1] == 's' ? "tsu" : "tco",
                       edge->get_id(), l_node_name(edge->get_src_node()).c_str(),
                       l_node_name(edge->get_dst_node()).c_str());
    };

    std::vector<TDB_EDGE*> synch;
    for (TDB_EDGE_ITER it = reg_tdb_node->begin_synch_edges(); it != TDB_NODE::end_edges(); ++it) synch.push_back(*it);
    for (TDB_EDGE* edge : synch) {
        MC_MICRO_DELAYS value;
        saved_or(edge, "tsu_th", value);
        store_mc_micro_delays(edge, true, value);
    }
    RTM_ASSERT(reg_tdb_node->fanout_edges_size() == 1);
    TDB_EDGE* fanout = *reg_tdb_node->begin_fanout();
    MC_MICRO_DELAYS tco;
    saved_or(fanout, "tco", tco);
    store_mc_micro_delays(fanout, false, tco);
    set_clock_edge_delay(info);
}

void RTM_TDB_NETLIST_MGR::convert_non_ff_comb_delays_to_reg(const RTM_DRIX_CONVERT_INFO& info)
{
    TDB_NODE* reg_tdb_node = info.m_new_tdb_node;
    RTM_ASSERT(reg_tdb_node != nullptr);
    RTM_ASSERT(reg_tdb_node->is_reg());
    const RTM_DRIX_SLOT slot = m_drix_slot_mgr->get_slot_from_slot_id(info.m_slot_id);
    if (!(slot.get_type() == RTM_NODE_TYPE_RE && slot.is_drix_pre_placed())) {
        RTM_ASSERT(reg_tdb_node->deprecated_synch_edges_size() == 1);
        // The record's hold value comes from the register timing queries.
        l_not_built("RTM_TDB_NETLIST_MGR::get_convert_info_th");
    }
    if (info.m_clk_re_hop_id != -1 || (m_is_in_early_rtm && RTM_CFG::RTM_EARLY_RETIMING_POST_PLACEMENT.m_value))
        set_clock_edge_delay(info);
}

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

    MC_MICRO_DELAYS tco;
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
        if (is_placeholder) {
            rtm_zero_edge_delay_all_corners(edge, m_corner_mgr);
        } else if (is_pseudo_port) {
            rtm_set_fixed_edge_delay_all_corners(edge, is_ce_loop_port ? RTM_CFG::RTM_CE_LOOP_BYPASS_DELAY.m_value : 0,
                                                 m_corner_mgr);
        } else {
            // The data-to-output value comes from the register timing queries.
            l_not_built("RTM_TDB_NETLIST_MGR::get_tdq_delays");
        }
    }
    rtm_zero_edge_delay_all_corners(fanout, m_corner_mgr);
}

void RTM_TDB_NETLIST_MGR::set_clock_edge_delay(const RTM_DRIX_CONVERT_INFO&)
{
    if (!s_apply_clock_delays_in_retimer) return;
    l_not_built("RTM_TDB_NETLIST_MGR::set_clock_edge_delay");
}
