/*
 * Runs the host's slack computation with a given callback interface installed, and holds the
 * helpers that retiming timing analysis needs around such a run. The component accessors prefer
 * what is set in m_bound and fall back to the flow state, and the node, capacity and constraint
 * helpers go through them, so they follow the binding. Constraint histories exist for host nodes,
 * retiming nodes and the view handle RNL_NODE_P; they can be copied into the view form, dumped, or
 * compared entry by entry. The constraint counter is the one member guarded by the mutex here.
 */
#include "rtm/timing/rtm_timing_analysis.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "host/cdb/cdb_atom.h"
#include "host/cfg/cfg.h"
#include "host/cut/cut_atom_util.h"
#include "host/fio/fio_path.h"
#include "host/gen/gen_profile_bins.h"
#include "host/sta/sta_tdc.h"
#include "host/sta/tdc_accessories.h"
#include "host/tdb/tdb_netlist.h"
#include "rtm/clock/rtm_clock_map.h"
#include "rtm/config/rtm_assert.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/timing/rtm_common_timing_analysis.h"
#include "rtm/config/rtm_dbg.h"
#include "rtm/netlist/rtm_drix_slot.h"
#include "rtm/delay/rtm_corner_mgr.h"
#include "rtm/dual_graph/rtm_dual_graph.h"
#include "rtm/config/rtm_file_init.h"
#include "rtm/flow/rtm_flow_state.h"
#include "rtm/netlist/rtm_netlist.h"

RTM_FILE_INIT();

namespace {

// Numbers the node-id debug dumps of the process.
int s_tdb_node_id_dump_count = 0;

// Puts the previous timing-engine callback back on every way out.
class L_CALLBACK_SCOPE
{
public:
    // The old pointer is saved in the initializer list, before the body overwrites it. Scopes can
    // therefore nest, each one restoring what it found.
    explicit L_CALLBACK_SCOPE(TDC_ACCESSORIES_CALLBACK_INTERFACE* callbacks) : m_saved(sta_get_tdc_callback_pointer())
    {
        sta_set_tdc_callback_pointer(callbacks);
    }
    ~L_CALLBACK_SCOPE() { sta_set_tdc_callback_pointer(m_saved); }
    // A copy would restore the saved pointer a second time, possibly after another callback had
    // been installed.
    L_CALLBACK_SCOPE(const L_CALLBACK_SCOPE&) = delete;
    L_CALLBACK_SCOPE& operator=(const L_CALLBACK_SCOPE&) = delete;

private:
    TDC_ACCESSORIES_CALLBACK_INTERFACE* m_saved;
};

// Appends a Skyhop-relaxable atom unless it is listed already.
void l_offer_skyhopable_atom(const CDB_ATOM_NODE* atom, RTM_TIMING_ANALYSIS::ATOM_LIST& atoms)
{
    if (atom == nullptr) return;
    // Either test is enough: a DSP that is not sufficiently registered, or an unregistered RAM
    // node.
    if (!CUT_DRIX_UTIL::is_dsp_not_sufficiently_registered(atom) && !CUT_DRIX_UTIL::is_unregistered_ram_node(atom))
        return;
    // Several nodes can belong to one atom, which must be listed once. The list keeps the order of
    // first sight, and the search is linear, so the cost grows with its length.
    if (std::find(atoms.begin(), atoms.end(), atom) == atoms.end()) atoms.push_back(atom);
}

std::string l_node_name(const TDB_NODE* node, const TDB_NETLIST* netlist)
{
    // A history entry may have no node, so the dumps print a placeholder rather than follow a null
    // pointer.
    if (node == nullptr) return "<null>";
    std::string name;
    node->get_string_name(netlist, name);
    return name;
}
std::string l_node_name(const RTM_NODE* node, const RTM_NETLIST* netlist)
{
    return node == nullptr ? std::string("<null>") : node->get_string_name(netlist);
}
std::string l_node_name(RNL_NODE_P node, const RNL_NETLIST* netlist)
{
    return node.is_present() ? node.get_string_name(netlist) : std::string("<null>");
}

// The timing node a retiming-netlist history entry stands for: its own
// timing node, else the node of its routing-element gid.
const TDB_NODE* l_tdb_node_for_history(const RTM_NODE* node, const RTM_NETLIST* rtm_netlist)
{
    // Null maps to null, so in a comparison an entry without a retiming node matches only a host
    // entry without a node.
    if (node == nullptr) return nullptr;
    if (const TDB_NODE* t = node->get_tdb_node()) return t;
    // Reached only by a node without a timing node of its own. It must then have a routing-element
    // gid that the host netlist can resolve; each failure on this path is an internal error, not a
    // null result.
    const unsigned int gid = rtm_netlist->get_re_gid_for_node(node);
    if (gid == DEV_ILLEGAL_GLOBAL_ID)
        MSG_INTERNAL_ERROR::report("gid != DEV_ILLEGAL_GLOBAL_ID", "RTM", __FILE__, __LINE__);
    const TDB_NETLIST* tdb = rtm_netlist->get_tdb_netlist();
    if (tdb == nullptr) MSG_INTERNAL_ERROR::report("m_tdb_netlist != nullptr", "RTM", __FILE__, __LINE__);
    const TDB_NODE* tdb_node = tdb->get_node_for_re_gid(gid);
    RTM_ASSERT(tdb_node != nullptr);
    return tdb_node;
}

}  // namespace

// ---------------------------------------------------------------------------
// Object
// ---------------------------------------------------------------------------

RTM_TIMING_ANALYSIS::RTM_TIMING_ANALYSIS(RTM_FLOW_STATE& flow_state, RTM_VARIABLE_LATENCY* vlat)
    : m_flow_state(flow_state),
      m_vlat(vlat)
{
    if (pthread_mutex_init(&m_mutex, nullptr) != 0)
        MSG_INTERNAL_ERROR::report("mutex: pthread_mutex_init failed", "RTM", __FILE__, __LINE__);
}

// POSIX requires the mutex to be unlocked here, so no thread may still be counting constraints
// when the object goes away.
RTM_TIMING_ANALYSIS::~RTM_TIMING_ANALYSIS() { pthread_mutex_destroy(&m_mutex); }

void RTM_TIMING_ANALYSIS::set_high_threshold(const RTM_SLACK_VEC& high_threshold) { m_high_threshold = high_threshold; }

void RTM_TIMING_ANALYSIS::increment_num_timing_constraints()
{
    // The lock is skipped when the flow runs on one thread. This holds only if the mode does not
    // change while threads are counting, since an unlocked increment next to a locked one could
    // lose a count.
    if (!RTM_FLOW_STATE::is_multi_threaded()) {
        ++m_num_timing_constraints;
        return;
    }
    pthread_mutex_lock(&m_mutex);
    ++m_num_timing_constraints;
    pthread_mutex_unlock(&m_mutex);
}

// ---------------------------------------------------------------------------
// Run components
// ---------------------------------------------------------------------------

TDB_NETLIST* RTM_TIMING_ANALYSIS::tdb_netlist() const
{
    // A component set in m_bound wins over the one in the flow state. The accessors below follow
    // the same rule, and apart from clock_map() they pass on a null when neither place has the
    // component, so callers must check.
    return m_bound.m_tdb_netlist != nullptr ? m_bound.m_tdb_netlist : m_flow_state.tdb_netlist();
}
RTM_NETLIST* RTM_TIMING_ANALYSIS::rtm_netlist() const
{
    return m_bound.m_rtm_netlist != nullptr ? m_bound.m_rtm_netlist : m_flow_state.rtm_netlist();
}
RNL_NETLIST* RTM_TIMING_ANALYSIS::rnl_netlist() const
{
    return m_bound.m_rnl_netlist != nullptr ? m_bound.m_rnl_netlist : m_flow_state.rnl_netlist();
}
RTM_CORNER_MGR* RTM_TIMING_ANALYSIS::corner_mgr() const
{
    return m_bound.m_corner_mgr != nullptr ? m_bound.m_corner_mgr : m_flow_state.corner_mgr();
}
RTM_TDB_NETLIST_MGR* RTM_TIMING_ANALYSIS::tdb_netlist_mgr() const
{
    return m_bound.m_tdb_netlist_mgr != nullptr ? m_bound.m_tdb_netlist_mgr : m_flow_state.tdb_netlist_mgr();
}
RTM_DRIX_SLOT_MGR* RTM_TIMING_ANALYSIS::drix_slot_mgr() const
{
    return m_bound.m_drix_slot_mgr != nullptr ? m_bound.m_drix_slot_mgr : m_flow_state.drix_slot_mgr();
}
RTM_DUAL_GRAPH* RTM_TIMING_ANALYSIS::dual_graph() const
{
    return m_bound.m_dual_graph != nullptr ? m_bound.m_dual_graph : m_flow_state.dual_graph();
}
RTM_CONSTRAINT_GRAPH* RTM_TIMING_ANALYSIS::constraint_graph() const
{
    return m_bound.m_constraint_graph != nullptr ? m_bound.m_constraint_graph : m_flow_state.constraint_graph();
}
RTM_SKIP* RTM_TIMING_ANALYSIS::skip() const { return m_bound.m_skip != nullptr ? m_bound.m_skip : m_flow_state.skip(); }
RTM_DONT_TOUCH_MGR* RTM_TIMING_ANALYSIS::dont_touch_mgr() const
{
    return m_bound.m_dont_touch_mgr != nullptr ? m_bound.m_dont_touch_mgr : m_flow_state.dont_touch_mgr();
}
TDB_CORNER* RTM_TIMING_ANALYSIS::setup_corner() const
{
    const RTM_CORNER_MGR* corners = corner_mgr();
    // No corner manager means no corner, reported as null and not as an error.
    return corners != nullptr ? corners->get_setup_corner() : nullptr;
}
unsigned long RTM_TIMING_ANALYSIS::setup_corner_index() const
{
    const RTM_CORNER_MGR* corners = corner_mgr();
    // Without a corner manager the index is 0, which does not show that anything is absent;
    // setup_corner() returns null in that case.
    return corners != nullptr ? corners->get_setup_corner_index() : 0;
}
RTM_NEAREST_CLOCK_MAP* RTM_TIMING_ANALYSIS::clock_map() const
{
    RTM_NEAREST_CLOCK_MAP* map = m_bound.m_clock_map != nullptr ? m_bound.m_clock_map : m_flow_state.clock_map();
    // Unlike the other accessors, this one treats an absent component as an internal error, so
    // callers can use the result without a null check.
    if (map == nullptr) MSG_INTERNAL_ERROR::report("clock_map", "RTM", __FILE__, __LINE__);
    return map;
}

RNL_NODE_P RTM_TIMING_ANALYSIS::view_node(const TDB_NODE* node) const
{
    const RNL_NETLIST* view = rnl_netlist();
    // A view built on the retiming netlist holds retiming nodes, so the host node has to be
    // translated first. With a host-based view, or no view, the host node is wrapped as it is.
    if (view != nullptr && view->is_rtm_based()) {
        // Null is kept out of the lookup and wrapped as a null retiming node.
        const RTM_NODE* rtm_node = node == nullptr ? nullptr : view->get_rtm_netlist()->rtm_node_from_tdb_node(node);
        return RNL_NODE_P(rtm_node);
    }
    return RNL_NODE_P(node);
}

int RTM_TIMING_ANALYSIS::node_capacity(RNL_NODE_P node) const
{
    const RTM_DRIX_SLOT_MGR* slots = drix_slot_mgr();
    const RTM_DUAL_GRAPH* dual = dual_graph();
    RTM_ASSERT(slots != nullptr);
    RTM_ASSERT(dual != nullptr);
    // A capacity of 0 covers three cases: no node, a node whose keeper type is unknown, and a
    // keeper without an edge in the dual graph. The caller cannot tell them from an edge whose
    // real capacity is 0.
    if (!node.is_present() || slots->get_drix_type(RTM_DRIX_NODE_TRAIT_KEEPER, node) == RTM_NODE_TYPE_UNKNOWN) return 0;
    // The keeper site's id is the key that leads from the node to its edge in the dual graph.
    const int edge_id = dual->find_edge(slots->get_id_from_keeper_site(node));
    // Must come before the cast below, which would turn -1 into 4294967295 with a 32-bit unsigned
    // int and index far outside the graph.
    if (edge_id == -1) return 0;
    return dual->get_edge(static_cast<unsigned int>(edge_id)).get_reg_capacity();
}

void RTM_TIMING_ANALYSIS::add_cross_clock_constraints_and_dont_touches()
{
    // The common timing analysis must be attached before this call; it does the work, on this
    // object's constraint graph and its node-to-id map.
    RTM_ASSERT(m_common_timing_analysis != nullptr);
    m_common_timing_analysis->add_cross_clock_constraints_and_dont_touches(constraint_graph(), m_node_to_rdg_node_id);
}

// ---------------------------------------------------------------------------
// Skyhop-relaxable atoms
// ---------------------------------------------------------------------------

template <>
void RTM_TIMING_ANALYSIS::add_skyhopable_atom_from_node<const TDB_NODE*, TDB_NETLIST>(const TDB_NODE* node,
                                                                                      const TDB_NETLIST* netlist,
                                                                                      ATOM_LIST& atoms)
{
    // The three specialisations differ only in how they test for a node and find its atom; the
    // filter and the duplicate check are shared in l_offer_skyhopable_atom.
    if (node == nullptr) return;
    l_offer_skyhopable_atom(tdb_get_atom_from_node(netlist, node), atoms);
}

template <>
void RTM_TIMING_ANALYSIS::add_skyhopable_atom_from_node<const RTM_NODE*, RTM_NETLIST>(const RTM_NODE* node,
                                                                                      const RTM_NETLIST* netlist,
                                                                                      ATOM_LIST& atoms)
{
    // The atom is found through a member call on the node, so null has to return first.
    if (node == nullptr) return;
    l_offer_skyhopable_atom(node->get_atom(netlist), atoms);
}

template <>
void RTM_TIMING_ANALYSIS::add_skyhopable_atom_from_node<RNL_NODE_P, RNL_NETLIST>(RNL_NODE_P node,
                                                                                 const RNL_NETLIST* netlist,
                                                                                 ATOM_LIST& atoms)
{
    // The view handle is passed by value, so presence is asked of the handle and not tested as a
    // pointer.
    if (!node.is_present()) return;
    l_offer_skyhopable_atom(netlist->get_atom_from_node(node), atoms);
}

// ---------------------------------------------------------------------------
// Constraint history
// ---------------------------------------------------------------------------

int RTM_TIMING_ANALYSIS::view_node_count(const RNL_NETLIST* view)
{
    // The count is that of the netlist underneath, so it refers to the same kind of node that
    // view_node() produces for this view.
    if (view->is_rtm_based()) return view->get_rtm_netlist()->get_num_nodes();
    const TDB_NETLIST* tdb = view->get_tdb_netlist();
    // A host-based view without a netlist counts as empty.
    return tdb == nullptr ? 0 : tdb->get_node_count();
}

void RTM_TIMING_ANALYSIS::copy_history(RNL_HISTORY& to, const RTM_HISTORY& from)
{
    // Earlier content of the target is dropped. Entries keep their order and number, and only the
    // node changes form, so index i means the same step in both histories.
    to.clear();
    to.reserve(from.size());
    for (const RTM_HISTORY_INFO& e : from)
        to.push_back(RNL_HISTORY_INFO{RNL_NODE_P(e.m_node), e.m_delay, e.m_num_reg, e.m_num_skyhopable_atoms});
}

void RTM_TIMING_ANALYSIS::copy_history(RNL_HISTORY& to, const TDB_HISTORY& from)
{
    // Same conversion for host nodes. The two overloads stay apart because the entry types differ,
    // although both end in the same view entry.
    to.clear();
    to.reserve(from.size());
    for (const TDB_HISTORY_INFO& e : from)
        to.push_back(RNL_HISTORY_INFO{RNL_NODE_P(e.m_node), e.m_delay, e.m_num_reg, e.m_num_skyhopable_atoms});
}

template <class NODE, class NETLIST>
void RTM_TIMING_ANALYSIS::dump_constraint_history_vec(const std::vector<CONSTRAINT_HISTORY_INFO_TMPL<NODE>>& history,
                                                      const NETLIST* netlist, const char* title)
{
    // The title is passed as an argument and not as the format, so a percent sign in it is printed
    // literally.
    RTM_DBG::msg("%s", title);
    for (size_t i = 0; i < history.size(); ++i) {
        const CONSTRAINT_HISTORY_INFO_TMPL<NODE>& e = history[i];
        // The l_node_name overload is chosen by the node and netlist types. The printed index
        // counts from 0, like the one in the mismatch messages, so the entry named there can be
        // found in the dump.
        RTM_DBG::msg("    %lu: %s %d %d %d", static_cast<unsigned long>(i), l_node_name(e.m_node, netlist).c_str(),
                     e.m_delay, e.m_num_reg, static_cast<int>(e.m_num_skyhopable_atoms));
    }
}

// The template body is in this source file, so other files can link only to the instantiations
// listed here. A further node type needs its own line and an l_node_name overload.
template void RTM_TIMING_ANALYSIS::dump_constraint_history_vec<const RTM_NODE*, RTM_NETLIST>(const RTM_HISTORY&,
                                                                                             const RTM_NETLIST*,
                                                                                             const char*);
template void RTM_TIMING_ANALYSIS::dump_constraint_history_vec<const TDB_NODE*, TDB_NETLIST>(const TDB_HISTORY&,
                                                                                             const TDB_NETLIST*,
                                                                                             const char*);
template void RTM_TIMING_ANALYSIS::dump_constraint_history_vec<RNL_NODE_P, RNL_NETLIST>(const RNL_HISTORY&,
                                                                                        const RNL_NETLIST*,
                                                                                        const char*);

bool RTM_TIMING_ANALYSIS::compare_constraint_history_vec(const TDB_HISTORY& tdb_history, const RTM_HISTORY& rtm_history,
                                                         const TDB_NETLIST* tdb_netlist, const RTM_NETLIST* rtm_netlist,
                                                         const RNL_NETLIST* rnl_netlist)
{
    (void)rnl_netlist;
    // The comparison may only be called with both settings on; anything else is an internal error,
    // not a false result.
    if (!(RTM_CFG::RTM_NETLIST_TEST_COMPARE.m_value && RTM_CFG::RTM_NETLIST_EXPAND_TDB_RES.m_value))
        MSG_INTERNAL_ERROR::report("RTM_CFG::RTM_NETLIST_TEST_COMPARE && RTM_CFG::RTM_NETLIST_EXPAND_TDB_RES", "RTM",
                                   __FILE__, __LINE__);
    const auto dump_both = [&]() {
        dump_constraint_history_vec(tdb_history, tdb_netlist, "tdb history:");
        dump_constraint_history_vec(rtm_history, rtm_netlist, "rtm history:");
    };
    // Checked first because the loop below uses one index for both histories and would otherwise
    // read past the shorter one.
    if (tdb_history.size() != rtm_history.size()) {
        RTM_DBG::msg("size mismatch: tdb %lu != rtm %lu", static_cast<unsigned long>(tdb_history.size()),
                     static_cast<unsigned long>(rtm_history.size()));
        dump_both();
        return false;
    }
    for (size_t i = 0; i < tdb_history.size(); ++i) {
        const TDB_HISTORY_INFO& t = tdb_history[i];
        const RTM_HISTORY_INFO& r = rtm_history[i];
        // The retiming node is first mapped to its host node, since the two histories hold
        // different node types; then pointers and the three numbers must match exactly. If entry 2
        // has delay 120 on one side and 125 on the other, both histories are dumped, entry 2 is
        // logged and later entries are not looked at.
        if (l_tdb_node_for_history(r.m_node, rtm_netlist) != t.m_node || t.m_delay != r.m_delay ||
            t.m_num_reg != r.m_num_reg || t.m_num_skyhopable_atoms != r.m_num_skyhopable_atoms) {
            dump_both();
            RTM_DBG::msg("History mismatch on entry %lu", static_cast<unsigned long>(i));
            return false;
        }
    }
    return true;
}

bool RTM_TIMING_ANALYSIS::compare_constraint_history_vec(const RTM_HISTORY& history_1, const RTM_HISTORY& history_2,
                                                         const RTM_NETLIST* rtm_netlist)
{
    const auto dump_both = [&]() {
        dump_constraint_history_vec(history_1, rtm_netlist, "history_1:");
        dump_constraint_history_vec(history_2, rtm_netlist, "history_2:");
    };
    if (history_1.size() != history_2.size()) {
        RTM_DBG::msg("size mismatch: history_1 %lu != history_2 %lu", static_cast<unsigned long>(history_1.size()),
                     static_cast<unsigned long>(history_2.size()));
        dump_both();
        return false;
    }
    for (size_t i = 0; i < history_1.size(); ++i) {
        // Both sides hold retiming nodes here, so entries are compared directly, without the
        // mapping to host nodes and without the settings the other overload requires.
        if (history_1[i] != history_2[i]) {
            dump_both();
            RTM_DBG::msg("History mismatch on entry %lu", static_cast<unsigned long>(i));
            return false;
        }
    }
    return true;
}

// ---------------------------------------------------------------------------
// Host analysis run
// ---------------------------------------------------------------------------

bool RTM_TIMING_ANALYSIS::is_simultaneous_setup_hold_enabled() { return RTM_CFG::RTM_UNION_SETUP_HOLD.m_value; }

// The result tells only whether the slack computation succeeded. A null netlist is allowed and
// merely skips the debug dump, and a dump that cannot be opened is logged without changing the
// result.
bool RTM_TIMING_ANALYSIS::perform_vanilla_timing_analysis(TDC_ACCESSORIES_CALLBACK_INTERFACE* callbacks, bool setup,
                                                          bool hold, TDB_NETLIST* netlist)
{
    GEN_SCOPED_PROFILE_BIN bin("perform_vanilla_timing_analysis", "RTM");
    // Must be in place before the computation, because the host reports to the installed callback
    // while it runs. It lasts until the function returns, so the callback is still installed
    // during the dump and the script, and the early return restores the old one too.
    L_CALLBACK_SCOPE callback_scope(callbacks);

    const bool ok = sta_kx2_compute_slack_for_tdc(setup, hold, nullptr, true, false, true, false);
    // Leaves before the dump and the script, which are meant to see computed slacks.
    if (!ok) {
        RTM_DBG::msg("RTM_TDC_ANALYSIS::perform_timing_analysis() was not successful!!!");
        return false;
    }
    RTM_DBG::msg("RTM_TDC_ANALYSIS::perform_timing_analysis() was successful.");
    TDC_ACCESSORIES* tdc = tdc_get_accessories();
    RTM_ASSERT(tdc);

    if (netlist != nullptr && RTM_CFG::RTM_TDB_NODE_ID_DEBUG.m_value) {
        char name[64];
        // The counter lives as long as the process, so the first dump ends in _0 and the next in
        // _1, whichever object runs the analysis. It advances even if the dump fails. The prefix
        // has 25 characters, so with up to ten digits and the terminator the name fits in the
        // buffer.
        std::snprintf(name, sizeof(name), "rtm_tdb_netlist_scc_dump_%d", s_tdb_node_id_dump_count++);
        if (!netlist->dump_select_nodes_from_ini(name, netlist->get_current_internal_corner()))
            RTM_DBG::msg("Open failed: %s", name);
    }

    if (cfg_is_on("rtm_run_post_compute_slack_script", false)) {
        const std::string script = RTM_CFG::RTM_POST_COMPUTE_SLACK_SCRIPT_NAME;
        // The log shows the full path, which helps when a relative name resolves to an unexpected
        // directory; the call below gets the name as configured.
        RTM_DBG::msg("Post-compute slack script: %s", FIO_PATH(script).fullpath().c_str());
        tdc->run_post_compute_slack_script(script);
    }
    return true;
}
