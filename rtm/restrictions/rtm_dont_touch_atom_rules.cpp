// Per-atom don't-touch rules, the RAM and DSP movability tests, and the
// store's timing-constraint and analyzer tests with their shared slack
// calculator.
//
// The rules only add to the record they are given; they read the store,
// the project settings and host data, so the slot pass runs them on its
// worker threads without a lock.

#include <mutex>
#include <string>
#include <system_error>
#include <vector>

#include "host/cdb/cdb_atom.h"
#include "host/cut/cut_atom_util.h"
#include "host/hdb/hdb.h"
#include "host/khd/khd.h"
#include "host/khd/khd_partition.h"
#include "host/msg/msg.h"
#include "host/sta/sta.h"
#include "host/tdb/tdb_netlist.h"
#include "rtm/config/rtm_assert.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/delay/rtm_corner_mgr.h"
#include "rtm/config/rtm_dbg.h"
#include "rtm/restrictions/rtm_dont_touch.h"
#include "rtm/restrictions/rtm_dont_touch_internal.h"
#include "rtm/netlist/rtm_drix_slot.h"
#include "rtm/config/rtm_file_init.h"
#include "rtm/config/rtm_ksf.h"
#include "rtm/config/rtm_misc.h"
#include "rtm/netlist/rtm_netlist.h"
#include "rtm/dual_graph/rtm_skip.h"

// Decides, atom by atom, why a retiming slot has to stay where it is, and answers the related
// questions of whether a RAM, DSP or timing node may be changed. A per-atom rule returns early
// when its mode or setting does not apply, and otherwise adds a reason to the caller's record, so
// one atom can collect several reasons. The asynchronous clear rule also sets the user masks that
// sit beside those reasons. The timing tests take either a host node or a retiming node: the first
// is evaluated afresh, the second answers from flags stored on the node, with an optional
// cross-check against the host. Constraint tests on host nodes share one slack calculator, built
// on first use and published to other threads through an atomic pointer.
RTM_FILE_INIT();

namespace {

// Host input-port types of clock inputs, in the order they are examined.
const std::vector<int> s_clock_port_types = {DB_IPORT_CLK, DB_IPORT_CLK0, DB_IPORT_CLK1};

// Needs the verbose setting alone, while l_channel_verbose also needs level 2 debug messages for
// the RTM channel.
bool l_verbose() { return RTM_CFG::RTM_DONT_TOUCH_VERBOSE.m_value; }
bool l_channel_verbose() { return l_verbose() && MSG_D::debug_messages_enabled("RTM", 2); }

// The -1 for null lets a rule log its decision without first checking that it has a timing node.
int l_id(const TDB_NODE* node) { return node == nullptr ? -1 : node->get_id(); }

// The 64-bit one matters: shifting a plain int would overflow for high type numbers. The type must
// lie in 0 to 63; type 3, for example, gives mask 8.
constexpr uint64_t l_bit(int type) { return uint64_t{1} << type; }

}  // namespace

// ---------------------------------------------------------------------------
// Per-atom rules
// ---------------------------------------------------------------------------

void RTM_DONT_TOUCH_MGR::determine_dont_touch_has_asynch_clear(const CDB_ATOM_NODE* atom, const TDB_NODE* tdb_node,
                                                               RTM_DONT_TOUCH& dt) const
{
    // The reason is recorded first and the user's wishes are layered on top as masks, so an
    // ignored clear still shows up as a type in the record. Global conversion takes precedence
    // over the per-instance assignment, which is read only when conversion is off.
    if (!RTM_CFG::RTM_HAVING_ASYNCH_CLEAR_IS_DONT_TOUCH.m_value || !rtm_has_asynch_clear(atom)) return;
    const bool convert = RTM_CFG::RTM_ASYNCH_CLEAR_CONVERT.m_value;
    const std::string name = rtm_tdb_node_name(tdb_node);
    if (l_verbose()) RTM_DBG::msg("tdb_node %d (%s) has asynch clear... don't touch.", l_id(tdb_node), name.c_str());
    rtm_dt_add_type_strict(dt, RTM_DONT_TOUCH::DT_ASYNCH_CLEAR);
    if (convert) {
        // In depop mode conversion sets no ignore bit, so the clear keeps counting as a plain
        // don't-touch reason. Outside depop mode the ignore bit is set next to the type.
        if (m_depop_mode) {
            if (l_verbose())
                RTM_DBG::msg("tdb_node %d (%s) KSF: converting asynch clear treated as DT for depop", l_id(tdb_node),
                             name.c_str());
        } else {
            dt.m_user_ignored_types |= l_bit(RTM_DONT_TOUCH::DT_ASYNCH_CLEAR);
            if (l_verbose())
                RTM_DBG::msg("tdb_node %d (%s) KSF: converting/ignoring asynch clear", l_id(tdb_node), name.c_str());
        }
        // Leaving here keeps a per-instance preserve request from being combined with the global
        // conversion.
        return;
    }
    // Without an assignment source the recorded type stands with neither user mask changed; the
    // same holds below when the instance has no assignment.
    if (m_ksf == nullptr) return;
    ACF_ENUM_VALUE_ENUM value = static_cast<ACF_ENUM_VALUE_ENUM>(RTM_DT_ACF_IGNORE);
    if (!m_ksf->shc_asynch_clear(atom->get_instance_name(), value, nullptr)) return;
    // Keep and ignore go to separate masks, so a reader of the record can tell an explicit user
    // request from the default, where neither bit is set. An unknown value reports an internal
    // error and changes neither mask.
    switch (static_cast<int>(value)) {
        case RTM_DT_ACF_KEEP:
            dt.m_user_preserved_types |= l_bit(RTM_DONT_TOUCH::DT_ASYNCH_CLEAR);
            if (l_verbose())
                RTM_DBG::msg("tdb_node %d (%s) KSF: preserving asynch clear", l_id(tdb_node), name.c_str());
            break;
        case RTM_DT_ACF_IGNORE:
            dt.m_user_ignored_types |= l_bit(RTM_DONT_TOUCH::DT_ASYNCH_CLEAR);
            if (l_verbose()) RTM_DBG::msg("tdb_node %d (%s) KSF: ignoring asynch clear", l_id(tdb_node), name.c_str());
            break;
        default:
            MSG_INTERNAL_ERROR::report_varg("RTM", __FILE__, __LINE__, "Unknown aclear enum %d",
                                            static_cast<int>(value));
    }
}

// Walks from the atom's own partition up through the parents, so nesting counts: an atom in an
// ordinary partition whose grandparent is a PR partition gives true on the third step. A null
// atom, a missing design or an atom with no partition gives false.
bool rtm_atom_is_in_pr_partition(const CDB_ATOM_NODE* atom)
{
    if (atom == nullptr) return false;
    const KHD_DESIGN* hierarchy = KHD_ROOT::get()->get_design("");
    if (hierarchy == nullptr) return false;
    for (const KHD_PARTITION* p = hierarchy->get_partition_for_instance(atom->get_instance_name()); p != nullptr;
         p = p->get_parent())
        if (p->is_pr_partition()) return true;
    return false;
}

void RTM_DONT_TOUCH_MGR::determine_dont_touch_in_pr_partition(const CDB_ATOM_NODE* atom, const TDB_NODE* tdb_node,
                                                              RTM_DONT_TOUCH& dt) const
{
    // The cheap mode and design-wide flags come first, so the walk up the partition tree is made
    // only when its result can matter.
    if (!m_is_early_rtm || !m_has_pr_partition || !RTM_CFG::RTM_EARLY_RETIMER_PR_PARTITION_IS_DONT_TOUCH.m_value)
        return;
    if (!rtm_atom_is_in_pr_partition(atom)) return;
    if (l_channel_verbose())
        RTM_DBG::msg("tdb_node %d (%s) is in PR partition... don't touch.", l_id(tdb_node),
                     rtm_tdb_node_name(tdb_node).c_str());
    rtm_dt_add_type_strict(dt, RTM_DONT_TOUCH::DT_PR_PARTITION);
}

void RTM_DONT_TOUCH_MGR::determine_dont_touch_partitions(const CDB_ATOM_NODE* atom, RTM_DONT_TOUCH& dt,
                                                         bool rdg_form) const
{
    // In racad_ksta_tcl mode the modifiable flag is disregarded, so a read-only atom gets no type
    // from this rule.
    if (atom == nullptr || atom->is_modifiable() || m_racad_ksta_tcl_mode) return;
    // The same condition is recorded under one of two types, chosen by the caller: the node type
    // when rdg_form is true, the slot type otherwise.
    rtm_dt_add_type_strict(dt, rdg_form ? RTM_DONT_TOUCH::DT_READ_ONLY_PARTITION_NODE
                                        : RTM_DONT_TOUCH::DT_READ_ONLY_PARTITION_SLOT);
    if (l_channel_verbose())
        RTM_DBG::msg("atom %d (%s) is part of read-only partition... don't touch", atom->get_id(),
                     atom->get_string_hpath().c_str());
}

void RTM_DONT_TOUCH_MGR::determine_dont_touch_bypassed_ff(const CDB_ATOM_NODE* atom, const TDB_NODE* tdb_node,
                                                          RTM_DONT_TOUCH& dt) const
{
    if (!m_is_early_rtm) return;
    // The LAB flip-flop test guards the bypass query, so the query is made only for atoms of that
    // kind. A bypassed register is filed under the buried type, not one of its own.
    if (!rtm_atom_is_lab_ff(atom) || !CUT_DRIX_UTIL::is_ff_bypassed(atom)) return;
    if (l_channel_verbose())
        RTM_DBG::msg("tdb_node %d (%s) is part of bypassed FF... don't touch.", l_id(tdb_node),
                     rtm_tdb_node_name(tdb_node).c_str());
    rtm_dt_add_type_strict(dt, RTM_DONT_TOUCH::DT_BURIED);
}

void RTM_DONT_TOUCH_MGR::determine_dont_touch_has_inverted_clock(const CDB_ATOM_NODE* atom, const TDB_NODE* tdb_node,
                                                                 RTM_DONT_TOUCH& dt) const
{
    if (atom == nullptr || !RTM_CFG::RTM_INVERTED_CLOCK_IS_DONT_TOUCH.m_value) return;
    // One inverted clock is enough, so the search ends at the first hit and the type is added
    // once. An atom with a normal CLK and an inverted CLK0 is caught on the second pass.
    for (const int type : s_clock_port_types) {
        // Port types the atom does not implement are passed over before the terminal is fetched,
        // and an implemented port may still have no terminal, hence the null test that follows.
        if (!atom->implements(type)) continue;
        const CDB_ATOM_ITERM* term = atom->get_input_term_by_type(type, 0);
        if (term == nullptr || !term->is_inverted()) continue;
        if (l_verbose())
            RTM_DBG::msg("tdb_node %d (%s) has inverted clocks... don't touch", l_id(tdb_node),
                         rtm_tdb_node_name(tdb_node).c_str());
        rtm_dt_add_type_strict(dt, RTM_DONT_TOUCH::DT_INVERTED_CLOCK);
        return;
    }
}

void RTM_DONT_TOUCH_MGR::determine_dont_touch_lacework_synthesis(const CDB_ATOM_NODE* atom, RTM_DONT_TOUCH& dt) const
{
    if (!m_is_early_rtm || RTM_CFG::RTM_IGNORE_LACEWORK_SYNTHESIS.m_value) return;
    // Membership is looked up by instance name; with no assignment source nothing can match and
    // the record stays as it was.
    if (atom == nullptr || m_ksf == nullptr || !m_ksf->is_lacework_synthesis(atom->get_instance_name())) return;
    if (l_channel_verbose())
        RTM_DBG::msg("atom %d (%s) is part of lacework synthesis... don't touch.", atom->get_id(),
                     atom->get_string_hpath().c_str());
    rtm_dt_add_type_strict(dt, RTM_DONT_TOUCH::DT_LACEWORK);
}

void RTM_DONT_TOUCH_MGR::determine_dont_touch_duplicate_register(const CDB_ATOM_NODE* atom, RTM_DONT_TOUCH& dt) const
{
    if (!m_is_early_rtm || RTM_CFG::RTM_IGNORE_DUPLICATE_REGISTERS.m_value) return;
    // Works like the lacework rule: early retiming only, looked up by instance name, and no effect
    // without an assignment source.
    if (atom == nullptr || m_ksf == nullptr || !m_ksf->is_duplicate_register(atom->get_instance_name())) return;
    if (l_channel_verbose())
        RTM_DBG::msg("atom %d (%s) is a duplicate register... don't touch.", atom->get_id(),
                     atom->get_string_hpath().c_str());
    rtm_dt_add_type_strict(dt, RTM_DONT_TOUCH::DT_DUPLICATE_REGISTER);
}

void RTM_DONT_TOUCH_MGR::determine_dont_touch_shc_hierarchy(const CDB_ATOM_NODE* atom, RTM_DONT_TOUCH& dt) const
{
    if (!RTM_CFG::RTM_ENABLE_SKYHOP_COMPILE || atom == nullptr) return;
    // This rule works the other way round from the lookups above: an atom is marked unless its
    // hierarchy is explicitly enabled. With skyhop compile on and no assignment source, every
    // non-null atom passed in is therefore marked.
    if (m_ksf != nullptr && m_ksf->is_shc_hierarchy_enabled(atom->get_instance_name())) return;
    if (l_channel_verbose()) RTM_DBG::msg("Adding SHC hierarchical DT for %s", atom->get_string_hpath().c_str());
    rtm_dt_add_type_strict(dt, RTM_DONT_TOUCH::DT_OUTSIDE_SKYHOP_HIERARCHY);
}

// ---------------------------------------------------------------------------
// RAM and DSP tests
// ---------------------------------------------------------------------------

bool RTM_DONT_TOUCH_MGR::is_skyhopable_ram_node(const CDB_ATOM_NODE* atom) const
{
    if (atom == nullptr) return false;
    const TDB_NETLIST* tdb = m_slot_mgr.tdb_netlist();
    if (tdb == nullptr) return false;
    if (rtm_get_ram_mode(atom, tdb, m_slot_mgr) == RTM_RAM_MODE_UNSUPPORTED) return false;
    const TDB_NETLIST_CELL* cell = tdb->get_cell_from_atom_id(atom->get_id());
    if (cell == nullptr || m_skip == nullptr) return false;
    std::vector<const TDB_EDGE*> edges;
    rtm_get_tdb_netlist_cell_edges(cell, tdb, edges);
    // Extended transfers are cut if one of three conditions holds: racad mode with its own setting
    // off, depop mode, or the general setting off. In racad mode with the racad setting on but the
    // general one off, the result is still true.
    const bool extended_cut =
        (m_skip->is_racad_mode() && !RTM_CFG::RTM_VARIABLE_LATENCY_EXTENDED_CUT_TRANSFERS_RACAD.m_value) ||
        m_skip->is_depop_mode() || !RTM_CFG::RTM_VARIABLE_LATENCY_EXTENDED_CUT_TRANSFERS.m_value;
    for (const TDB_EDGE* edge : edges) {
        // With the setting on, edges that carry a clock as data into something other than a
        // flip-flop are left out, so they cannot make the RAM qualify.
        if (RTM_CFG::RTM_SKIP_CLK_AS_DATA_IN_NON_FF_IN_SKIP_DUAL_GRAPH.m_value &&
            RTM_SKIP::is_non_ff_clk_as_data_edge<const TDB_EDGE*, TDB_NETLIST>(edge, tdb))
            continue;
        // Cleared for each edge so that a result from an earlier edge cannot carry over.
        bool is_variable_latency = false;
        // Both halves are needed, since an edge may be skipped for other reasons. The call must
        // stay on the left because it fills in the flag read on the right.
        if (m_skip->should_skip_edge_helper(edge, extended_cut, false, true, false, &is_variable_latency, nullptr) &&
            is_variable_latency)
            return true;
    }
    return false;
}

bool RTM_DONT_TOUCH_MGR::is_latency_skyhopable_ram_node(const CDB_ATOM_NODE* atom) const
{
    if (atom == nullptr) return false;
    // LUT RAM is accepted before the clocking test, so the dual-clock exclusion applies only to
    // the other RAM atoms.
    if (atom->is_lutram()) return true;
    return atom->is_ram() && !CUT_DRIX_UTIL::is_dual_clock_ram(atom);
}

bool RTM_DONT_TOUCH_MGR::is_skyhopable_dsp_node(const CDB_ATOM_NODE* atom) const
{
    return atom != nullptr && CUT_DRIX_UTIL::is_a_mac(atom);
}

// ---------------------------------------------------------------------------
// Timing-constraint and analyzer tests
// ---------------------------------------------------------------------------

namespace {

// The host node a retiming node is compared with under
// RTM_NETLIST_TEST_COMPARE; null when there is nothing to compare.
const TDB_NODE* l_compare_node(const RTM_NODE* node, const RTM_NETLIST* netlist)
{
    // Null tells the callers to trust the stored flag and skip the cross-check.
    if (!RTM_CFG::RTM_NETLIST_TEST_COMPARE.m_value || netlist == nullptr) return nullptr;
    // With expanded timing resources the host node is looked up through the netlist and must
    // exist; otherwise the node's own link is used, and that may be null.
    if (RTM_CFG::RTM_NETLIST_EXPAND_TDB_RES.m_value) {
        const TDB_NODE* tdb_node = netlist->get_any_node_for_test<TDB_NODE, RTM_NODE>(node);
        RTM_ASSERT(tdb_node != nullptr);
        return tdb_node;
    }
    return node->get_tdb_node();
}

}  // namespace

bool RTM_DONT_TOUCH_MGR::is_dont_touch_sdc_constraints(const TDB_NODE* node, const TDB_NETLIST* netlist) const
{
    // Evaluates the host node directly; the first such call may build the shared slack calculator.
    // Racad and depop modes are merged into one argument.
    return is_dont_touch_sdc_constraints(node, netlist, m_ksf, get_or_allocate_slack_calc(),
                                         m_racad_mode || m_depop_mode);
}

bool RTM_DONT_TOUCH_MGR::is_dont_touch_sdc_constraints(const RTM_NODE* node, const RTM_NETLIST* netlist) const
{
    RTM_ASSERT(node != nullptr);
    // The stored flag is the answer whatever the comparison finds: a mismatch is reported but
    // never corrects the result.
    const bool flag = (node->get_flags() & RTM_NODE::FLAG_HAS_CONSTRAINTS) != 0;
    const TDB_NODE* tdb_node = l_compare_node(node, m_rnl_netlist->get_rtm_netlist() != nullptr ? netlist : nullptr);
    if (tdb_node == nullptr) return flag;
    const bool fresh = is_dont_touch_sdc_constraints(tdb_node, m_rnl_netlist->get_tdb_netlist());
    if (fresh != flag) {
        RTM_DBG::msg("has_constraints mismatch: tdb %c != rtm %c for %s", fresh ? 'Y' : 'N', flag ? 'Y' : 'N',
                     node->get_string_name(netlist).c_str());
        // For nodes flagged SCC a difference is only logged; elsewhere it is raised as an internal
        // error.
        if ((tdb_node->get_flags() & TDB_NODE_FLAG_SCC) == 0)
            MSG_INTERNAL_ERROR::report("has_constraints_modify mismatch", "RTM", __FILE__, __LINE__);
    }
    return flag;
}

bool RTM_DONT_TOUCH_MGR::is_dont_touch_sdc_constraints(RNL_NODE_P node, const RNL_NETLIST* netlist) const
{
    if (node.is_rtm()) return is_dont_touch_sdc_constraints(node.get_rtm_node(), netlist->get_rtm_netlist());
    return is_dont_touch_sdc_constraints(node.get_tdb_node(), netlist->get_tdb_netlist());
}

bool RTM_DONT_TOUCH_MGR::sta_is_ok_to_modify(const TDB_NODE* node) const
{
    return sta_is_ok_to_modify(node, m_slot_mgr.tdb_netlist());
}

bool RTM_DONT_TOUCH_MGR::sta_is_ok_to_modify(const RTM_NODE* node) const
{
    RTM_ASSERT(node != nullptr);
    // The stored bit has negative sense: set means not OK to modify, so it is inverted here to
    // match the host's answer before the two are compared.
    const bool flag = (node->get_flags() & RTM_NODE::FLAG_NOT_OK_TO_MODIFY) == 0;
    const RTM_NETLIST* netlist = m_rnl_netlist->get_rtm_netlist();
    const TDB_NODE* tdb_node = l_compare_node(node, netlist);
    if (tdb_node == nullptr) return flag;
    const bool fresh = sta_is_ok_to_modify(tdb_node);
    if (fresh != flag) {
        RTM_DBG::msg("sta_is_ok_to_modify mismatch: tdb %c != rtm %c for %s", fresh ? 'Y' : 'N', flag ? 'Y' : 'N',
                     node->get_string_name(netlist).c_str());
        if ((tdb_node->get_flags() & TDB_NODE_FLAG_SCC) == 0)
            MSG_INTERNAL_ERROR::report("sta_is_ok_to_modify mismatch", "RTM", __FILE__, __LINE__);
    }
    return flag;
}

bool RTM_DONT_TOUCH_MGR::sta_is_ok_to_modify(RNL_NODE_P node) const
{
    if (node.is_rtm()) return sta_is_ok_to_modify(node.get_rtm_node());
    return sta_is_ok_to_modify(node.get_tdb_node());
}

// Double-checked creation: once the calculator exists, callers take the lock-free path, and before
// that the mutex lets one thread build it. The manager keeps ownership, so callers must not delete
// the returned pointer.
STA_SLACK_CALCULATOR* RTM_DONT_TOUCH_MGR::get_or_allocate_slack_calc() const
{
    // Acquire pairs with the release store below, so a thread that sees the pointer also sees the
    // fully configured calculator.
    STA_SLACK_CALCULATOR* calc = m_slack_calc.load(std::memory_order_acquire);
    if (calc != nullptr) return calc;
    // Locking is deferred so that it happens inside the try block, where a failure can be caught
    // and reported.
    std::unique_lock<std::mutex> lock(m_slack_calc_mutex, std::defer_lock);
    try {
        lock.lock();
    } catch (const std::system_error&) {
        MSG_INTERNAL_ERROR::report("mutex: pthread_mutex_lock failed", "RTM", __FILE__, __LINE__);
    }
    // Another thread may have finished the build while this one waited for the mutex. Relaxed
    // order suffices because the mutex already orders the two threads.
    calc = m_slack_calc.load(std::memory_order_relaxed);
    if (calc != nullptr) return calc;
    std::unique_ptr<STA_SLACK_CALCULATOR> owned = sta_get_db_mgr()->create_slack_calculator();
    std::vector<const TDB_CORNER*> corners;
    // With a corner manager, each model it lists for analysis contributes its corner; without one,
    // the current corner is the only one used.
    if (m_corner_mgr != nullptr) {
        for (const TDB_TIMING_MODEL& m : m_corner_mgr->model_list_for_sta(1))
            corners.push_back(m_corner_mgr->get_corner(m_corner_mgr->get_model_index(m)));
    } else {
        corners.push_back(sta_get_current_tdb_corner());
    }
    // Configuration must come before the store below, since other threads may use the calculator
    // as soon as the pointer is visible.
    owned->set_analysis_types(1, corners, true);
    m_slack_calc_owner = std::move(owned);
    calc = m_slack_calc_owner.get();
    m_slack_calc.store(calc, std::memory_order_release);
    return calc;
}

void RTM_DONT_TOUCH_MGR::set_is_racad_ksta_tcl_mode()
{
    RTM_DBG::msg("DT_MGR is is racad_ksta_tcl_mode --- ignore atom->is_modifiable() flag");
    // Valid only in racad mode. Set this before the partition rule runs: the rules only add types,
    // so a read-only mark already recorded is not withdrawn by the switch.
    RTM_ASSERT(m_racad_mode);
    m_racad_ksta_tcl_mode = true;
}
