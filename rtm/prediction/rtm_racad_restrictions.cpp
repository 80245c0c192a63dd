// Restriction processing: the regeneration decision, the objects the
// restriction passes need, the pass order, the dual graph on the timing
// netlist, the clean-up, and the constraint graph kept between calls.
#include <cstdio>
#include <string>

#include "host/cut/cut_atom_util.h"
#include "host/gen/gen_profile_bins.h"
#include "host/msg/msg.h"
#include "host/sta/sta.h"
#include "host/tdb/tdb_netlist.h"
#include "rtm/config/rtm_assert.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_dbg.h"
#include "rtm/config/rtm_ksf.h"
#include "rtm/config/rtm_misc.h"
#include "rtm/dual_graph/rtm_dual_graph.h"
#include "rtm/dual_graph/rtm_dual_graph_builder.h"
#include "rtm/dual_graph/rtm_scc.h"
#include "rtm/dual_graph/rtm_skip.h"
#include "rtm/hold/rtm_variable_latency.h"
#include "rtm/netlist/rtm_drix_slot.h"
#include "rtm/netlist/rtm_node_capacity.h"
#include "rtm/netlist/rtm_rnl_netlist.h"
#include "rtm/prediction/rtm_racad_restrictions.h"
#include "rtm/prediction/rtm_racad_retiming_prediction.h"
#include "rtm/restrictions/rtm_dont_touch.h"
#include "rtm/restrictions/rtm_synchronizer.h"
#include "rtm/timing/rtm_common_timing_analysis_iterator.h"

namespace {

using CFG = RTM_CFG;
using PREDICTION = RTM_RACAD_RETIMING_PREDICTION;

// The bins the driver opens with the level the host profiles at all times.
constexpr unsigned int l_level_always = 0x7FFFFFFFu;
// Equals l_level_always with bit 8 cleared. Most inner bins use it, while the outermost driver bin
// stays at l_level_always.
constexpr unsigned int l_level_detail = 0x7FFFFEFFu;

// Frees the old object and stores the new one in its place. A new-expression passed as q is
// evaluated before the body runs, so the replacement is constructed while the old object still
// exists. A null p is fine, and a null q turns the call into free-and-clear. Passing the pointer
// already held would leave p dangling.
template <class T>
void l_replace(T*& p, T* q)
{
    delete p;
    p = q;
}

}  // namespace

// Opens a profile bin for the lifetime of the object. The destructor closes it by name, so early
// returns are covered and nested scopes close innermost first.
RACAD_PROFILE_BIN::RACAD_PROFILE_BIN(const char* name, const char* tag, unsigned int level) : m_name(name)
{
    // A null tag selects the plain open; the tagged call is reached only with a real tag.
    if (tag == nullptr)
        GEN_PROFILE_BINS::open(name, level);
    else
        GEN_PROFILE_BINS::open_with_tag(name, tag, level, nullptr);
}

RACAD_PROFILE_BIN::~RACAD_PROFILE_BIN() { GEN_PROFILE_BINS::close(m_name); }

// A null node, or a node without an atom behind it, counts as not a MAC, so callers need no check
// of their own.
bool tdb_node_is_mac(const TDB_NODE* node)
{
    if (node == nullptr) return false;
    const CDB_ATOM_NODE* atom = tdb_get_atom_from_node(node->get_netlist(), node);
    return atom != nullptr && CUT_DRIX_UTIL::is_a_mac(atom);
}

// The node is written to the reference even when the result is false. It may then be null or a
// node whose id is -1, so use it only after a true result.
bool rtm_racad_is_live_node(const TDB_NETLIST* netlist, int id, const TDB_NODE*& node)
{
    node = netlist->get_node(id);
    return node != nullptr && node->get_id() != -1;
}

// ---------------------------------------------------------------------------
// The driver
// ---------------------------------------------------------------------------

bool PREDICTION::process_tdb_netlist_for_restrictions(RTM_RACAD_CALL_STATS& call)
{
    RACAD_PROFILE_BIN outer("process_tdb_netlist_for_racad_restrictions", "RACAD", l_level_always);
    // The passes below must start with no adjusted skew applied; a caller has to undo one first.
    RTM_ASSERT(!m_adjusted_skew_is_applied);
    auto& laps = call.info.lap_timer;

    // One true condition is enough to regenerate. With both settings off and m_tdc_is_refreshed
    // false, only the hold-violation and non-depop steps below run and the function returns false.
    // The router setting forces a rebuild just when m_num_calls_in_router is 1.
    const bool regenerate = m_tdc_is_refreshed || CFG::RTM_RACAD_ALWAYS_REBUILD_DUAL_GRAPH.m_value ||
                            (CFG::RTM_RACAD_REBUILD_DT_DATA_FOR_ROUTER.m_value && m_num_calls_in_router == 1);
    RTM_DBG::msg("DT data and RACAD restrictions - %s", regenerate ? "regenerating" : "no change");

    if (regenerate) {
        RACAD_PROFILE_BIN bin("RACAD TDB Operations 0", nullptr, l_level_detail);
        RTM_CFG::reload_ksf(m_object_ptrs.m_ksf, RTM_CFG::CFG_MODE_RACAD, nullptr, m_unit_test_mode);
        // The netlist pointer is fetched again on each regeneration, before the steps below that
        // take it.
        m_tdb_netlist = sta_get_db_mgr()->get_tdb_netlist();
        reset_restrictions();
        identify_depop_drix_tdb_nodes();
        if (m_object_ptrs.m_rnl_netlist == nullptr) m_object_ptrs.m_rnl_netlist = new RNL_NETLIST(nullptr, nullptr);
        m_object_ptrs.m_rnl_netlist->set_tdb_netlist(m_tdb_netlist);
        // The slot manager is created once and then emptied and refilled, so its address stays the
        // same across regenerations. The skip and don't-touch objects are replaced instead.
        if (m_object_ptrs.m_drix_slot_mgr == nullptr)
            m_object_ptrs.m_drix_slot_mgr =
                new RTM_DRIX_SLOT_MGR(m_object_ptrs.m_rnl_netlist, false, nullptr, nullptr, nullptr, nullptr);
        else
            m_object_ptrs.m_drix_slot_mgr->clear_all_tdb_node_to_drix_info();
        CDB_ATOM_NETLIST* atoms = rtm_get_atom_netlist(m_facade);
        m_object_ptrs.m_drix_slot_mgr->initialize_rtm_drix_slot_info(m_tdb_netlist, *m_object_ptrs.m_node_capacity,
                                                                     atoms);
        // Order matters here: the don't-touch manager takes the new skip object, and the timing
        // analysis is then initialized with raw pointers to both. Initializing it earlier would
        // hand it objects that these replacements delete.
        l_replace(m_object_ptrs.m_skip, new RTM_SKIP(m_object_ptrs.m_ksf, *m_object_ptrs.m_drix_slot_mgr, true, false));
        l_replace(m_object_ptrs.m_dont_touch_mgr,
                  new RTM_DONT_TOUCH_MGR(m_object_ptrs.m_skip, m_object_ptrs.m_ksf, nullptr,
                                         *m_object_ptrs.m_drix_slot_mgr, atoms, true, false, false));
        if (m_is_post_fit_mode) m_object_ptrs.m_dont_touch_mgr->set_is_racad_ksta_tcl_mode();
        m_racad_timing_analysis->initialize(m_facade, m_object_ptrs.m_ksf, m_object_ptrs.m_skip,
                                            m_object_ptrs.m_dont_touch_mgr, m_object_ptrs.m_drix_slot_mgr);
        if (CFG::RTM_RACAD_DUMP_ATOM_NETLISTS.m_value) {
            char suffix[64];
            // With m_num_racad_calls at 3 the suffix is ".bskew_iter_3_atom_netlist".
            std::snprintf(suffix, sizeof(suffix), ".bskew_iter_%d_atom_netlist", m_num_racad_calls);
            rtm_dump_atom_netlist(m_facade, suffix);
        }
    }
    // Laps are recorded outside the conditional blocks, so each call yields the same sequence of
    // lap names even when a stage was skipped.
    laps.lap("done_tdb_op0");

    {
        RACAD_PROFILE_BIN bin("RACAD TDB Operations 1", nullptr, l_level_detail);
        // These two steps run on each call, including those that keep the existing restrictions,
        // and come before any timing analysis of this call.
        identify_registers_with_hold_violations();
        identify_non_depop_registers_as_dont_touch();
    }
    laps.lap("done_tdb_op1");

    if (regenerate) {
        // The refresh flag is consumed only now, after the decision above has read it. A failed
        // analysis is recorded in m_timing_analysis_failed and does not stop the passes below.
        // Without regeneration the earlier result stays in place.
        m_tdc_is_refreshed = false;
        m_timing_analysis_failed = !m_racad_timing_analysis->perform_racad_timing_analysis(true, true);
        if (CFG::RTM_RACAD_DUMP_TDB_NETLIST_PER_CALL.m_value) dump_tdb_netlist();
    }
    laps.lap("done_timing_analysis");

    if (regenerate) {
        RACAD_PROFILE_BIN bin("RACAD TDB Operations 2", "RTM", l_level_always);
        // Must come first: it creates the synchronizer and variable-latency objects that
        // build_dual_graph_and_scc dereferences.
        prepare_dual_graph_building_from_tdb_netlist();
        m_racad_timing_analysis->clock_domain_data_post_processing();
        identify_general_dont_touch_keepers();
        build_dual_graph_and_scc();
        identify_racad_general_extra_dont_touch_rules();
        identify_partition_extra_restrictions();
        identify_registers_in_loops();
        identify_min_registers_next_to_dont_touch_registers();
        identify_vlat_registers();
        identify_racad_implied_restrictions();
        identify_synchronizer_implied_restrictions();
        identify_user_implied_restrictions();
        identify_registers_with_initial_condition();
        if (CFG::RACAD_CG_SKIP_DSP_INTERNAL_NODES.m_value) {
            // The compressor works from its own netlist pointer, which is set again here because
            // the netlist was refetched above.
            m_dsp_compressor.m_tdb_netlist = m_tdb_netlist;
            m_dsp_compressor.find_dsp_nodes_and_edges();
            add_first_level_dsp_regs_as_dt();
        }
        count_movable_registers();
        m_wc_slack_per_sct = get_worst_case_slack_per_super_ct();
        identify_skippable_nodes();
        // The dump comes before the clean-up, while the dual graph and the don't-touch manager
        // still exist.
        if (CFG::RTM_DONT_TOUCH_VERBOSE.m_value || CFG::RTM_RACAD_DUMP_GRAPHS.m_value)
            dump_racad_vlat_dont_touch_info();
        // Has to stay last in this block, since it deletes the don't-touch manager, the
        // synchronizer object and the dual graph.
        clean_up_after_tdb_netlist_processing();
    }
    laps.lap("done_tdb_op2");
    // Tells the caller whether restrictions were rebuilt, not whether timing analysis succeeded.
    return regenerate;
}

void PREDICTION::prepare_dual_graph_building_from_tdb_netlist()
{
    RACAD_PROFILE_BIN bin("prepare_dual_graph_building_from_tdb_netlist", nullptr, l_level_detail);
    const RTM_DRIX_SLOT_MGR& slots = get_drix_slot_mgr();
    RTM_DONT_TOUCH_MGR* dont_touch_mgr = get_dont_touch_mgr();
    l_replace(m_object_ptrs.m_synch_mgr, new RTM_SYNCHRONIZER(slots));
    // The variable-latency object refers to the skip object, which in turn receives a pointer to
    // it below. The skip object must therefore exist first, and its initialization has to wait
    // until this replacement is done.
    l_replace(m_object_ptrs.m_variable_latency,
              new RTM_VARIABLE_LATENCY(*m_object_ptrs.m_skip, slots, nullptr));
    m_object_ptrs.m_skip->initialize_with_netlist(m_object_ptrs.m_variable_latency);
    AMM_ATOM_MOD_MANAGER* amm = CUT_UTIL::get_atom_mod_manager();
    RTM_ASSERT(amm != nullptr);
    // The scope object lives to the end of the function, so both don't-touch calls below run under
    // it.
    const RTM_AMM_RULE_MODE_SCOPE rule_mode(amm);
    dont_touch_mgr->determine_slot_dont_touches(amm);
    if (CFG::RTM_RACAD_MODEL_NON_SLOT_DT.m_value)
        dont_touch_mgr->determine_rdg_node_dont_touches_racad_prl(m_tdb_netlist, amm);
}

void PREDICTION::build_dual_graph_and_scc()
{
    RACAD_PROFILE_BIN bin("build_dual_graph_and_scc", nullptr, l_level_detail);
    // Any one of the four settings asks for a real graph; with all of them off, only the terminal
    // set is collected.
    const bool build = CFG::RTM_RACAD_IDENTIFY_EXTRA_REG_RESTRICTIONS.m_value ||
                       CFG::RTM_RACAD_IDENTIFY_ADVANCE_EXTRA_REG_RESTRICTIONS.m_value ||
                       CFG::RTM_RACAD_ENABLE_LOOP_REG_GROUPING.m_value ||
                       CFG::RTM_RACAD_ENABLE_VLAT_RESTRICTION.m_value;
    const RTM_DRIX_SLOT_MGR& slots = get_drix_slot_mgr();
    RTM_DONT_TOUCH_MGR* dont_touch_mgr = get_dont_touch_mgr();
    const RTM_SYNCHRONIZER& synch = get_synch_mgr();
    if (build) {
        // The graph and SCC pointers are overwritten below by plain assignment, which frees
        // nothing, so the old objects are released first.
        free_dual_graph_and_scc();
        m_object_ptrs.m_dual_graph = new RTM_DUAL_GRAPH(slots);
    }
    RTM_DBG::msg("racad - build dual graph = %s", build ? "T" : "F");

    KTL_HASH_SET_LITE<int, KTL_OPS<int, void>> dt_oterms;
    {
        // Without a graph to build the builder is still needed for the
        // don't-touch terminal set; it gets a scratch graph.
        RTM_DUAL_GRAPH scratch(slots);
        // The builder and the scratch graph end with this block. What outlives it is dt_oterms
        // and, when building, the graph and its SCC.
        RTM_DUAL_GRAPH_BUILDER builder(build ? m_object_ptrs.m_dual_graph : &scratch, *m_object_ptrs.m_skip,
                                       *dont_touch_mgr, *m_object_ptrs.m_ksf, *m_object_ptrs.m_node_capacity, slots,
                                       true, false, nullptr, *m_object_ptrs.m_variable_latency, synch, nullptr,
                                       nullptr, false);
        if (build) {
            builder.build_dual_graph(false, &dt_oterms, CFG::RACAD_FAST_BUILD_DUAL_GRAPH.m_value);
            // Computed only after the builder has filled the graph it takes.
            m_object_ptrs.m_dual_graph_scc = new RTM_SCC(m_object_ptrs.m_dual_graph, false);
        } else {
            builder.initialize_node_sets(dt_oterms);
        }
    }

    unsigned int marked = 0;
    for (const int id : dt_oterms) {
        const TDB_NODE* dt_node = m_tdb_netlist->get_node(id);
        // Each collected id must resolve to a node with an output terminal; anything else is an
        // internal error rather than a skipped entry.
        if (dt_node == nullptr || dt_node->get_oterm() == nullptr)
            MSG_INTERNAL_ERROR::report("dt_node && dt_node->get_oterm()", "RTM", __FILE__, __LINE__);
        // Only terminals with exactly one fan-in edge go on; those with none or several are left
        // unmarked.
        if (dt_node->fanin_edges_size() != 1) continue;
        const TDB_EDGE* fanin = *dt_node->begin_fanin();
        const TDB_NODE* src = fanin->get_src_node();
        std::string name;
        // A terminal driven by a keeper that is already don't-touch needs no mark of its own.
        if (src != nullptr && src->is_keeper() && is_tdb_node_dont_touch(src->get_id(), nullptr)) {
            if (CFG::RTM_DONT_TOUCH_VERBOSE.m_value) {
                dt_node->get_string_name(name);
                RTM_DBG::msg("RACAD DT - ignore TDB oterm node '(%d) %s' as its source node is already a buried reg "
                             "marked as DT",
                             id, name.c_str());
            }
            continue;
        }
        if (CFG::RTM_DONT_TOUCH_VERBOSE.m_value) {
            dt_node->get_string_name(name);
            RTM_DBG::msg("RACAD DT - mark TDB oterm node '(%d) %s' as DT", id, name.c_str());
        }
        // The timing analysis is told about the node, and the count raised, only when the marking
        // call returns true. Of five detected terminals, one with two fan-ins and one behind a
        // don't-touch keeper leave at most three marked.
        if (mark_tdb_node_as_extra_racad_dont_touch(id, DETERMINED_BY_DUAL_GRAPH)) {
            m_racad_timing_analysis->mark_additional_node_for_clock_timing_data(dt_node);
            ++marked;
        }
    }
    RTM_DBG::msg("Num of marked DT oterms: %u (based on %u detected from dual_graph) ", marked, dt_oterms.size());

    if (build) {
        const RTM_DUAL_GRAPH& dg = *m_object_ptrs.m_dual_graph;
        int min_reg_1 = 0;
        // Counts edges for the log only. An edge with register count 3 and minimum 1 adds one;
        // with minimum 0 it adds none.
        for (unsigned int e = 0; e < dg.get_num_edges(); ++e)
            if (dg.get_edge(e).get_reg_count() > 0 && dg.get_edge(e).get_reg_min() > 0) ++min_reg_1;
        RTM_DBG::msg("Num of min-reg-1 registers found on dual graph: %d", min_reg_1);
    }
}

void PREDICTION::clean_up_after_tdb_netlist_processing()
{
    RACAD_PROFILE_BIN bin("clean_up_after_tdb_netlist_processing", nullptr, l_level_detail);
    RTM_COMMON_TIMING_ANALYSIS_ITERATOR* common = m_racad_timing_analysis->get_common_timing_analysis();
    if (common == nullptr)
        MSG_INTERNAL_ERROR::report("m_rtm_common_timing_analysis != nullptr", "RTM", __FILE__, __LINE__);
    // The common timing analysis outlives the don't-touch manager, so its pointer is cleared
    // before the manager is deleted below.
    common->m_dont_touch_mgr = nullptr;
    free_dual_graph_and_scc();
    l_replace(m_object_ptrs.m_dont_touch_mgr, static_cast<RTM_DONT_TOUCH_MGR*>(nullptr));
    l_replace(m_object_ptrs.m_synch_mgr, static_cast<RTM_SYNCHRONIZER*>(nullptr));
    // The slot manager is emptied but kept for the next regeneration. The skip and
    // variable-latency objects also survive this clean-up.
    m_object_ptrs.m_drix_slot_mgr->clear_all_tdb_node_to_drix_info();
}

// ---------------------------------------------------------------------------
// The constraint graph kept between calls
// ---------------------------------------------------------------------------

void PREDICTION::generate_or_update_racad_constraint_graph(bool regenerate, bool flip_back)
{
    RACAD_PROFILE_BIN bin("make_adapter", "RTM", l_level_always);
    // The kept graph is reused only if nothing was regenerated and a graph exists, so a first call
    // builds from scratch either way. flip_back matters only on this reuse path.
    if (!regenerate && m_racad_constraint_graph != nullptr) {
        RACAD_PROFILE_BIN update("RTM_TDB_CG_ADAPTER::flip_and_update_delays()", "RTM", l_level_always);
        RTM_DBG::msg("CG graph cache: update delays from netlist");
        // The static pointer is set before the flip and the delay update, so edges reach this
        // graph's side records while it changes.
        RTM_TDB_CG_ADAPTER::EDGE_TDB_CG::s_tdb_cg = m_racad_constraint_graph.get();
        if (flip_back) m_racad_constraint_graph->flip();
        m_racad_constraint_graph->update_delays_and_ct();
        const int added = m_racad_constraint_graph->incrementally_build_graph_for_previously_skipped_scts_if_needed();
        RTM_DBG::msg("%d SCTs needed to be incrementally added", added);
    } else {
        RTM_DBG::msg("CG graph cache: re-generating from scratch");
        // The old graph's edges must not reach the new graph's side records.
        RTM_TDB_CG_ADAPTER::EDGE_TDB_CG::s_tdb_cg = nullptr;
        // The new adapter is constructed before the assignment destroys the old one, so both exist
        // briefly while the static pointer is null. It is pointed at the new graph before
        // generate_graph creates edges.
        m_racad_constraint_graph = std::make_unique<RTM_TDB_CG_ADAPTER>(this);
        RTM_TDB_CG_ADAPTER::EDGE_TDB_CG::s_tdb_cg = m_racad_constraint_graph.get();
        m_racad_constraint_graph->generate_graph(nullptr);
    }
    // Both paths end here, because weights that were just updated or generated need these
    // adjustments again. Negative short-path weights are handled before the scaling factor and
    // delta are applied.
    m_racad_constraint_graph->adjust_negative_weight_on_short_path_timing_edges();
    m_racad_constraint_graph->adjust_short_path_weight(m_short_path_weight_relaxation_scaling_factor,
                                                       m_short_path_adjustment_delta, m_relax_drix_short_path_weight);
}

void PREDICTION::dump_tdb_netlist()
{
    // With m_num_racad_calls at 2 the name is "rtm_bskew_tdb_netlist_run2". The fixed text takes
    // 25 characters, so any int fits in the buffer.
    char file_name[64];
    std::snprintf(file_name, sizeof(file_name), "rtm_bskew_tdb_netlist_run%d", m_num_racad_calls);
    RTM_DBG::msg("dumping %s", file_name);
    m_tdb_netlist->dump_to_file(file_name, true);
}
