/*
 * Turns the node lags of the cumulative solution, the don't-touch records and the relaxation
 * records of the constraint graph into recommendation objects, and passes each to the classifier
 * as soon as it is built. The top-level pass fixes the order in which the classifier sees them:
 * edges, nodes, power-up, then the optional passes. The edge and node passes share one translation
 * from a don't-touch record to recommendation types, and the message class chosen at construction
 * decides what that translation lets through. Nothing is cached between passes, so each one reads
 * the flow state as it stands when it runs.
 */
#include "rtm/recommendations/rtm_recommendation_generator.h"

#include <set>
#include <string>

#include "host/cdb/cdb_atom.h"
#include "host/cfg/cfg.h"
#include "host/cut/cut_atom_util.h"
#include "host/msg/msg.h"
#include "host/tdb/tdb_netlist.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_dbg.h"
#include "rtm/config/rtm_file_init.h"
#include "rtm/config/rtm_ksf.h"
#include "rtm/config/rtm_profile_bin.h"
#include "rtm/constraint_graph/rtm_constraint_graph.h"
#include "rtm/constraint_graph/rtm_rbf_edge.h"
#include "rtm/constraint_graph/rtm_retiming_solution.h"
#include "rtm/flow/rtm_flow_state.h"
#include "rtm/hold/rtm_ram_rw_latency_info.h"
#include "rtm/netlist/rtm_drix_slot.h"
#include "rtm/recommendations/rtm_recommendation_classifier.h"
#include "rtm/recommendations/rtm_long_path_info.h"
#include "rtm/recommendations/rtm_recommendation_kinds.h"
#include "rtm/recommendations/rtm_skyhop_recommendation_kinds.h"
#include "rtm/restrictions/rtm_dont_touch.h"
#include "rtm/timing/rtm_timing_analysis_iterator.h"

RTM_FILE_INIT();

namespace {

// Stands for an edge end that has no node. The lag lookups here test for it first, so it never
// reaches get_r as an index.
constexpr unsigned int l_unassigned = 0xFFFFFFFFu;
// The initial value of the per-instance Skyhop settings.
constexpr ACF_ENUM_VALUE_ENUM l_initial_setting{431};

// Does not return, so the code after a failed-check line may rely on the condition, for example by
// dereferencing a pointer that was just tested.
[[noreturn]] void l_error(const char* expression, int line)
{
    MSG_INTERNAL_ERROR::report(expression, "RTM", __FILE__, line);
}

bool l_asynch_clear_convert()
{
    // The setting is read once, on the first call; a later change to the configuration has no
    // effect on the result.
    static const bool s_on = cfg_is_on("rtm_asynch_clear_convert", false);
    return s_on;
}

// With this option on, the untouched-edge filters are bypassed and variable-latency nodes get
// made-up lags, so recommendations appear even where no register moved.
bool l_test_option() { return RTM_CFG::RTM_TEST_RECOMMENDATION_GENERATOR.m_value; }

// Tests one bit of a user mask. The reason number must lie in 0 to 63 for the shift to be defined;
// mask 4 with reason 2 gives true, with reason 1 false.
bool l_masked(uint64_t mask, int reason) { return ((mask >> reason) & 1u) != 0; }

}  // namespace

bool l_is_untouched_rdg_edge(const RDG_EDGE& edge, RTM_FLOW_STATE& fs)
{
    const RTM_RETIMING_SOLUTION& r = *fs.cumulative_solution();
    const unsigned int src = edge.get_src_node_id();
    const unsigned int dst = edge.get_dst_node_id();
    const int src_lag = src == l_unassigned ? 0 : r.get_r(src);
    const int dst_lag = dst == l_unassigned ? 0 : r.get_r(dst);
    // Both lags must be 0, not merely equal: an edge whose ends both have lag 2 counts as touched.
    return src_lag == 0 && dst_lag == 0;
}

RTM_RECOMMENDATION_GENERATOR::RTM_RECOMMENDATION_GENERATOR(RTM_FLOW_STATE& fs, RTM_RECOMMENDATION::MESSAGE_CLASS mc)
    : m_mc(mc),
      m_flow_state(fs)
{
    // Both tables are checked in full here because the text functions later index them and build
    // strings from the entries without a null test of their own.
    for (int i = 0; i < RTM_RECOMMENDATION::MAX_RECOMMENDATIONS; ++i) {
        if (RTM_RECOMMENDATION::RECOMMEND_STR[i] == nullptr)
            l_error("RTM_RECOMMENDATION::RECOMMEND_STR[i] != nullptr", __LINE__);
        if (RTM_RECOMMENDATION::REASON_STR[i] == nullptr)
            l_error("RTM_RECOMMENDATION::REASON_STR[i] != nullptr", __LINE__);
    }
}

int RTM_RECOMMENDATION_GENERATOR::get_lag(unsigned int node_id) const
{
    return node_id == l_unassigned ? 0 : m_flow_state.cumulative_solution()->get_r(node_id);
}

void RTM_RECOMMENDATION_GENERATOR::generate_recommendations(RTM_RECOMMENDATION_CLASSIFIER* c)
{
    // The bin is a local object, so it stays in scope for all the passes below.
    RTM_PROFILE_BIN bin("RTM_RECOMMENDATION_GENERATOR::generate_recommendations");
    generate_recommendations_for_rdg_edges(c);
    generate_recommendations_for_rdg_nodes(c);
    generate_recommendations_for_power_up(c);
    // The called pass treats its option being off as an internal error, so this test is a
    // precondition and not just a filter. The same holds for the broadcast pass below.
    if (RTM_CFG::RTM_ENABLE_VERY_HACKY_SH_OF_SINGLE_CLOCK_RAMS.m_value)
        generate_recommendations_for_ram_rw_latency_limits(c);
    if (RTM_CFG::RTM_ENABLE_SH_OF_BROADCAST_SIGNALS.m_value) generate_recommendations_for_broadcast_signals(c);
    if (RTM_CFG::RTM_ENABLE_SH_TESSOOPTIMIZATIONS.m_value) {
        // The DSP and RAM passes each walk the relaxed edges on their own. An atom is reported
        // once within a pass; nothing removes duplicates between the two.
        generate_recommendations_for_relaxed_atoms(c, &CUT_DRIX_UTIL::is_dsp_not_sufficiently_registered,
                                                   RTM_RECOMMENDATION::UNREGISTERED_DSP);
        generate_recommendations_for_relaxed_atoms(c, &CUT_DRIX_UTIL::is_unregistered_ram_node,
                                                   RTM_RECOMMENDATION::UNREGISTERED_RAM);
    }
    // This pass needs a constraint graph and raises an internal error without one, whereas the
    // power-up pass simply makes nothing.
    if (RTM_CFG::RTM_ENABLE_SH_OF_ALL_TIMING_CONSTRAINTS.m_value) generate_recommendations_for_broken_long_paths(c);
}

void RTM_RECOMMENDATION_GENERATOR::generate_recommendations_for_rdg_edges(RTM_RECOMMENDATION_CLASSIFIER* c)
{
    const RTM_DUAL_GRAPH& dg = *m_flow_state.dual_graph();
    for (unsigned int id = 0; id < dg.get_num_edges(); ++id) {
        const RDG_EDGE& edge = dg.get_edge(id);
        // With no node at either end there is no lag to judge, so such an edge is left out even in
        // test mode.
        if (edge.get_src_node_id() == l_unassigned && edge.get_dst_node_id() == l_unassigned) continue;
        if (!l_test_option() && l_is_untouched_rdg_edge(edge, m_flow_state)) continue;
        // The null limiting edge makes the callee look for a synchronizer edge itself when
        // recommendations, not reasons, are wanted.
        generate_recommendations_for_rdg_edge(c, edge, nullptr);
    }
}

// Two early exits come first, then types are collected from the don't-touch record and the
// synchronizer check, and last one object is made per type. The limiting edge may be null: for
// reason messages that means no synchronizer entry, for recommendation messages it starts a lookup
// in the constraint graph.
void RTM_RECOMMENDATION_GENERATOR::generate_recommendations_for_rdg_edge(RTM_RECOMMENDATION_CLASSIFIER* c,
                                                                         const RDG_EDGE& edge, const RBF_EDGE* limiting)
{
    RTM_FLOW_STATE& fs = m_flow_state;
    const RTM_DRIX_SLOT_MGR& slots = *fs.drix_slot_mgr();
    // 1. CE-loop and QFBK pseudo slots.
    const RTM_DRIX_SLOT slot = slots.get_slot_from_slot_id(edge.get_drix_slot_id());
    // The invariant oterm is fetched only after the slot has confirmed that it is one. A pseudo
    // oterm ends the work before anything is collected.
    if (slot.get_type() == RTM_NODE_TYPE_FF || slot.get_type() == RTM_NODE_TYPE_FREE_FF) {
        if (slot.is_rtm_invariant_oterm() && slot.get_invariant_oterm().is_pseudo_type()) return;
    }
    // 2. Keepers without clocks.
    if (RTM_KEEPER_KEY(edge.get_drix_slot_id()).get_clocks(fs.tdb_netlist_mgr(), slots).empty()) return;
    // 3.
    RTM_DONT_TOUCH dt;
    // A missing manager or record is no reason to return, since the synchronizer step below can
    // still add a type.
    if (const RTM_DONT_TOUCH_MGR* mgr = fs.dont_touch_mgr()) mgr->find_dont_touch(edge.get_drix_slot_id(), dt);
    const CDB_ATOM_NODE* atom = slot.get_atom_node(slots);
    std::vector<RTM_RECOMMENDATION::TYPE> types = get_restriction_recommendations(dt, atom);
    // 4. Synchronizer region.
    if (m_mc == RTM_RECOMMENDATION::REASON_MESSAGE) {
        // For reasons only the edge that the caller names as limiting counts; the constraint graph
        // is not searched.
        if (limiting != nullptr && limiting->get_type() == RBF_EDGE::SYNCHRONIZER_FW_ONLY)
            types.push_back(RTM_RECOMMENDATION::SYNCHRONIZER_REGION);
    } else if (m_mc == RTM_RECOMMENDATION::RECOMMENDATION_MESSAGE) {
        const RBF_EDGE* found = limiting;
        const unsigned int dst = edge.get_dst_node_id();
        // The search runs from the destination node to the host node, so it needs a real
        // destination and a dual graph that has a host node.
        if (found == nullptr && dst != l_unassigned) {
            const RTM_DUAL_GRAPH& dg = *fs.dual_graph();
            if (!dg.has_host_node()) l_error("m_host_node_id != RDG_INVALID_NODE_ID", __LINE__);
            found = fs.constraint_graph()->find_edge_by_type(dst, dg.get_host_node_id(), RBF_EDGE::SYNCHRONIZER_FW_ONLY,
                                                             RBF_EDGE::ALL_CLOCK_TRANSFERS);
        }
        // The type is tested again because the edge may be the caller's and of another type. The
        // lag must be negative: -1 adds the entry, 0 or 2 does not. An unassigned destination
        // counts as lag 0 and so never adds it.
        if (found != nullptr && found->get_type() == RBF_EDGE::SYNCHRONIZER_FW_ONLY && get_lag(dst) < 0)
            types.push_back(RTM_RECOMMENDATION::SYNCHRONIZER_REGION);
    } else {
        l_error("m_mc == RTM_RECOMMENDATION::RECOMMENDATION_MESSAGE", __LINE__);
    }
    // 5.
    for (RTM_RECOMMENDATION::TYPE type : types) {
        RTM_RECOMMENDATION* rec = nullptr;
        // The move-latency text states a direction and a register count, so this kind is built
        // from the atom and the destination lag. The other kinds need only the type and the edge
        // id.
        if (type == RTM_RECOMMENDATION::MOVE_LATENCY)
            rec = new RTM_MOVE_LATENCY_RECOMMENDATION(atom, edge.get_dst_node_id(), get_lag(edge.get_dst_node_id()));
        else
            rec = new RTM_EDGE_RECOMMENDATION(type, edge.get_id());
        c->classify_recommendation(rec, fs);
    }
}

void RTM_RECOMMENDATION_GENERATOR::generate_recommendations_for_rdg_nodes(RTM_RECOMMENDATION_CLASSIFIER* c)
{
    const RTM_DUAL_GRAPH& dg = *m_flow_state.dual_graph();
    for (unsigned int id = 0; id < dg.get_num_nodes(); ++id) {
        const RDG_NODE& node = dg.get_node(id);
        // Kept apart from r, so that a made-up test lag can lead to latency recommendations but
        // never to the restriction entries at the end of the loop.
        const int real_lag = get_lag(id);
        int r = real_lag;
        if (l_test_option()) {
            // Gives 1 to 5 from the node id: id 7 yields 7 % 5 + 1 = 3, used as 3 for an IN_VLAT
            // node and as -3 for an OUT_VLAT node. RTM_NODE_RECOMMENDATION::get_latency repeats
            // this formula, and the two must stay in step or the text would show another count.
            const int synthetic = static_cast<int>(id % 5) + 1;
            if (node.is_variable_latency_type(IN_VLAT))
                r = synthetic;
            else if (node.is_variable_latency_type(OUT_VLAT))
                r = -synthetic;
        }
        // A node with neither type keeps its real lag even in test mode, and lag 0 gives no
        // latency recommendation.
        if (r != 0) {
            const VLAT_DIRECTION direction = r > 0 ? VLAT_FORWARD : VLAT_BACKWARD;
            // A node may have several latency types and gets one recommendation for each, all in
            // the same direction. The loop relies on the enumerators being consecutive from
            // IN_VLAT to RAM_WRITE_VLAT.
            for (int t = IN_VLAT; t <= RAM_WRITE_VLAT; ++t)
                if (node.is_variable_latency_type(static_cast<VLAT_TYPE>(t)))
                    generate_latency_recommendation_for_rdg_node(c, node, static_cast<VLAT_TYPE>(t), direction);
        }
        // Restrictions are reported only for nodes that really moved and have a record.
        if (real_lag != 0 && m_flow_state.dont_touch_mgr() != nullptr &&
            m_flow_state.dont_touch_mgr()->dont_touch_exists(id))
            generate_recommendations_for_rdg_node(c, node);
    }
}

void RTM_RECOMMENDATION_GENERATOR::generate_latency_recommendation_for_rdg_node(RTM_RECOMMENDATION_CLASSIFIER* c,
                                                                                const RDG_NODE& node, VLAT_TYPE type,
                                                                                VLAT_DIRECTION direction)
{
    if (type > RAM_WRITE_VLAT) l_error("vlat_type < MAX_VLAT", __LINE__);
    RTM_FLOW_STATE& fs = m_flow_state;
    const RTM_VLAT_INFO_NODE::PER_VLAT_TYPE_INFO& info =
        fs.vlat_info()->get_rtm_vlat_info_node(node.get_id())->get_info(type);
    // The report names both sources and destinations, so both keeper lists must have entries.
    // Nothing has been allocated yet, so leaving here after the debug output needs no cleanup.
    if (info.m_from_keepers.empty() || info.m_to_keepers.empty()) {
        const RTM_DRIX_SLOT_MGR& slots = *fs.drix_slot_mgr();
        RTM_DBG::msg("WARNING: Did not report vlat recommendation for %d because no keepers were found on one side!",
                     static_cast<int>(node.get_id()));
        for (size_t i = 0; i < info.m_from_keepers.size(); ++i)
            RTM_DBG::msg("  src_keeper[%lu] = %s", static_cast<unsigned long>(i),
                         info.m_from_keepers[i].get_string(fs.tdb_netlist_mgr(), slots).c_str());
        for (size_t i = 0; i < info.m_to_keepers.size(); ++i)
            RTM_DBG::msg("  dst_keeper[%lu] = %s", static_cast<unsigned long>(i),
                         info.m_to_keepers[i].get_string(fs.tdb_netlist_mgr(), slots).c_str());
        return;
    }
    const bool forward = direction == VLAT_FORWARD;
    RTM_RECOMMENDATION::TYPE rec_type = RTM_RECOMMENDATION::ADD_PIPELINE_STAGES;
    // Only the RAM types depend on direction. A write-side node with lag 2 is forward and asks to
    // remove stages, with lag -2 to add them; the other types keep ADD_PIPELINE_STAGES either way.
    if (type == RAM_READ_VLAT)
        rec_type = forward ? RTM_RECOMMENDATION::RAM_READ_MOVE_FORWARD : RTM_RECOMMENDATION::RAM_READ_MOVE_BACKWARD;
    else if (type == RAM_WRITE_VLAT)
        rec_type = forward ? RTM_RECOMMENDATION::RAM_WRITE_REMOVE_STAGES : RTM_RECOMMENDATION::RAM_WRITE_ADD_STAGES;
    auto* rec = new RTM_NODE_RECOMMENDATION(rec_type, node.get_id());
    // For each of the four types named here exactly one of egress and ingress becomes true, which
    // RTM_NODE_RECOMMENDATION::get_relevant_domains insists on. The flags are set before
    // classification because keeper selection depends on them.
    rec->set_egress(type == IN_VLAT || type == RAM_READ_VLAT);
    rec->set_ingress(type == OUT_VLAT || type == RAM_WRITE_VLAT);
    rec->set_ram(type == RAM_READ_VLAT || type == RAM_WRITE_VLAT);
    c->classify_recommendation(rec, fs);
}

int RTM_RECOMMENDATION_GENERATOR::generate_recommendations_for_rdg_node(RTM_RECOMMENDATION_CLASSIFIER* c,
                                                                        const RDG_NODE& node)
{
    const RTM_DONT_TOUCH_MGR* mgr = m_flow_state.dont_touch_mgr();
    RTM_DONT_TOUCH dt;
    // Returns 0 when there is no manager, no record, or no atom list for the node.
    if (mgr == nullptr || !mgr->find_dont_touch(node.get_id(), dt)) return 0;
    const std::vector<const CDB_ATOM_NODE*>* atoms = mgr->get_atoms_for_rdg_node_id(node.get_id());
    if (atoms == nullptr) return 0;
    int made = 0;
    for (const CDB_ATOM_NODE* atom : *atoms) {
        // The record is passed by value and the callee clears bits in its own copy, so each atom
        // starts again from the full record. Two atoms that yield three types each make six
        // recommendations.
        for (RTM_RECOMMENDATION::TYPE type : get_restriction_recommendations(dt, atom)) {
            RTM_RECOMMENDATION* rec = nullptr;
            if (type == RTM_RECOMMENDATION::MOVE_LATENCY)
                rec = new RTM_MOVE_LATENCY_RECOMMENDATION(atom, node.get_id(), get_lag(node.get_id()));
            else
                rec = new RTM_NON_REG_DT_RECOMMENDATION(type, atom, node.get_id());
            c->classify_recommendation(rec, m_flow_state);
            ++made;
        }
    }
    return made;
}

// The first three reasons follow one pattern. A reason in the ignored mask is reported as removed
// by the user, for recommendation messages only; one in the preserved mask likewise, for reason
// messages only; one in neither mask is reported as the restriction itself in both classes. The
// ignored mask wins if both are set. Each handled bit is then cleared so that the loop by number
// does not report it again.
std::vector<RTM_RECOMMENDATION::TYPE>
RTM_RECOMMENDATION_GENERATOR::get_restriction_recommendations(RTM_DONT_TOUCH dt, const CDB_ATOM_NODE* atom)
{
    using REC = RTM_RECOMMENDATION;
    std::vector<REC::TYPE> out;
    const bool rec_msg = m_mc == REC::RECOMMENDATION_MESSAGE;
    const bool reason_msg = m_mc == REC::REASON_MESSAGE;
    const uint64_t ignored = dt.m_user_ignored_types;
    const uint64_t never = dt.m_user_preserved_types;
    const HDB_INSTANCE_NAME* iname = atom != nullptr ? atom->get_instance_name() : nullptr;
    const RTM_KSF* ksf = m_flow_state.ksf();
    CUT_DEV_DRIX_DONT_TOUCH_REASONS& reasons = dt.m_types;
    // 1. User don't-touch.
    if (reasons.test(RTM_DONT_TOUCH::DT_USER_DONT_TOUCH)) {
        if (l_masked(ignored, RTM_DONT_TOUCH::DT_USER_DONT_TOUCH)) {
            if (rec_msg) out.push_back(REC::USER_DONT_TOUCH_REMOVED_BY_USER);
        } else if (l_masked(never, RTM_DONT_TOUCH::DT_USER_DONT_TOUCH)) {
            if (reason_msg) out.push_back(REC::USER_DONT_TOUCH_REMOVED_BY_USER);
        } else {
            // A restriction on a primitive cell gets its own type; without an atom the plain user
            // type is used.
            out.push_back(atom != nullptr && atom->is_primitive() ? REC::PRIMITIVE : REC::USER_DONT_TOUCH);
        }
        reasons.reset(RTM_DONT_TOUCH::DT_USER_DONT_TOUCH);
    }
    // 2. User preserve.
    if (reasons.test(RTM_DONT_TOUCH::DT_PRESERVE)) {
        if (l_masked(ignored, RTM_DONT_TOUCH::DT_PRESERVE)) {
            if (rec_msg) {
                ACF_ENUM_VALUE_ENUM value = l_initial_setting;
                // Stays false when there is no atom or no settings object, and the entry then says
                // that the user removed the preserve.
                bool forced = false;
                if (atom != nullptr && ksf != nullptr) ksf->shc_user_preserve(iname, value, &forced);
                out.push_back(atom != nullptr && forced ? REC::USER_PRESERVE : REC::USER_PRESERVE_REMOVED_BY_USER);
            }
        } else if (l_masked(never, RTM_DONT_TOUCH::DT_PRESERVE)) {
            if (reason_msg) out.push_back(REC::USER_PRESERVE_REMOVED_BY_USER);
        } else {
            out.push_back(REC::USER_PRESERVE);
        }
        reasons.reset(RTM_DONT_TOUCH::DT_PRESERVE);
    }
    // 3. Asynchronous clear.
    if (reasons.test(RTM_DONT_TOUCH::DT_ASYNCH_CLEAR)) {
        if (l_masked(ignored, RTM_DONT_TOUCH::DT_ASYNCH_CLEAR)) {
            if (rec_msg) {
                // Conversion is tested first and so wins over a forced clear, which in turn wins
                // over removal.
                const bool convert = l_asynch_clear_convert();
                if (atom != nullptr) {
                    ACF_ENUM_VALUE_ENUM value = l_initial_setting;
                    bool forced = false;
                    if (ksf != nullptr) ksf->shc_asynch_clear(iname, value, &forced);
                    if (convert) {
                        out.push_back(REC::ACLEAR_CONVERTED_BY_USER);
                    } else if (forced) {
                        out.push_back(REC::ASYNCH_CLEAR);
                    } else {
                        // The value starts as l_initial_setting, so a different one here was set
                        // by the lookup. This only writes a warning; the removed-by-user type is
                        // still added.
                        if (value != l_initial_setting)
                            RTM_DBG::msg("WARNING: User has masked out aclear for %s but enum is not remove or "
                                         "convert: %d",
                                         atom->get_string_hpath().c_str(), static_cast<int>(value));
                        out.push_back(REC::ACLEAR_REMOVED_BY_USER);
                    }
                } else {
                    // Without an atom there is no per-instance setting to look up, so the global
                    // conversion option alone decides.
                    out.push_back(convert ? REC::ACLEAR_CONVERTED_BY_USER : REC::ACLEAR_REMOVED_BY_USER);
                }
            }
        } else if (l_masked(never, RTM_DONT_TOUCH::DT_ASYNCH_CLEAR)) {
            if (reason_msg) out.push_back(REC::ACLEAR_REMOVED_BY_USER);
        } else {
            out.push_back(REC::ASYNCH_CLEAR);
        }
        reasons.reset(RTM_DONT_TOUCH::DT_ASYNCH_CLEAR);
    }
    // 4. The other reasons by number.
    for (int reason = 0; reason <= RTM_DONT_TOUCH::DT_OUTSIDE_SKYHOP_HIERARCHY; ++reason) {
        if (!reasons.test(reason)) continue;
        const REC::TYPE type = REC::rec_type_from_dt(reason);
        // MAX_RECOMMENDATIONS marks a reason with no matching type, which is dropped. Two reasons
        // that map to the same type give two entries.
        if (type != REC::MAX_RECOMMENDATIONS) out.push_back(type);
        reasons.reset(reason);
    }
    // 5.
    if ((reasons.to_ullong() & ~ignored) != 0) l_error("dt.get_user_masked_types().none()", __LINE__);
    // Reached only if each bit left above the loop's range is one the user chose to ignore.
    return out;
}

void RTM_RECOMMENDATION_GENERATOR::generate_recommendations_for_power_up(RTM_RECOMMENDATION_CLASSIFIER* c)
{
    const RTM_CONSTRAINT_GRAPH* cg = m_flow_state.constraint_graph();
    if (cg == nullptr) return;
    const RTM_DUAL_GRAPH& dg = *m_flow_state.dual_graph();
    for (unsigned int edge_id : cg->relaxed_power_up_regs()) {
        // Checked before the edge is fetched, because the id comes from the constraint graph's
        // list and not from the dual graph itself.
        if (!dg.is_valid_edge_id(edge_id)) l_error("is_valid_edge_id(edge_id)", __LINE__);
        if (!l_test_option() && l_is_untouched_rdg_edge(dg.get_edge(edge_id), m_flow_state)) continue;
        RTM_DBG::msg_if(RTM_CFG::RTM_REPORT_VERBOSE.m_value, "Created power-up recommendation for RDG edge %d",
                        static_cast<int>(edge_id));
        c->classify_recommendation(new RTM_POWER_UP_RECOMMENDATION(edge_id), m_flow_state);
    }
}

// Compares the lags at the two ends of each recorded pair, second minus first. Lags -1 and 0
// differ by 1 and give a recommendation; equal lags, or 2 and 1, give none.
void RTM_RECOMMENDATION_GENERATOR::generate_recommendations_for_ram_rw_latency_limits(RTM_RECOMMENDATION_CLASSIFIER* c)
{
    const RTM_RAM_RW_LATENCY_INFO* info = m_flow_state.ram_rw_latency_info();
    if (info == nullptr) l_error("ram_rw_latency_info", __LINE__);
    if (!RTM_CFG::RTM_ENABLE_VERY_HACKY_SH_OF_SINGLE_CLOCK_RAMS.m_value)
        l_error("RTM_CFG::RTM_ENABLE_VERY_HACKY_SH_OF_SINGLE_CLOCK_RAMS", __LINE__);
    // Registers moved from the write side to the read side.
    for (const auto& entry : info->m_latency_info)
        if (get_lag(entry.first.second) - get_lag(entry.first.first) >= 1)
            generate_recommendations_for_ram_rw_latency_limit(c, entry.first, 0);
}

void RTM_RECOMMENDATION_GENERATOR::generate_recommendations_for_ram_rw_latency_limit(
    RTM_RECOMMENDATION_CLASSIFIER* c, const RTM_RAM_RW_LATENCY_EDGE_KEY& key, int /*n*/)
{
    // Option and record are checked again because this method is public and can be called without
    // the loop above.
    if (m_flow_state.ram_rw_latency_info() == nullptr) l_error("ram_rw_latency_info", __LINE__);
    if (!RTM_CFG::RTM_ENABLE_VERY_HACKY_SH_OF_SINGLE_CLOCK_RAMS.m_value)
        l_error("RTM_CFG::RTM_ENABLE_VERY_HACKY_SH_OF_SINGLE_CLOCK_RAMS", __LINE__);
    c->classify_recommendation(new RTM_RAM_RW_LATENCY_RECOMMENDATION(RTM_RECOMMENDATION::RAM_READ_FORWARD_ONLY, key),
                               m_flow_state);
}

void RTM_RECOMMENDATION_GENERATOR::generate_recommendations_for_broadcast_signals(RTM_RECOMMENDATION_CLASSIFIER* c)
{
    if (!RTM_CFG::RTM_ENABLE_SH_OF_BROADCAST_SIGNALS.m_value)
        l_error("RTM_CFG::RTM_ENABLE_SH_OF_BROADCAST_SIGNALS", __LINE__);
    const RTM_CONSTRAINT_GRAPH* cg = m_flow_state.constraint_graph();
    if (cg == nullptr) return;
    const RTM_DRIX_SLOT_MGR& slots = *m_flow_state.drix_slot_mgr();
    const TDB_NETLIST* tdb = m_flow_state.tdb_netlist();
    for (const RTM_INVARIANT_OTERM& signal : cg->get_relaxed_broadcast_signals()) {
        CDB_ATOM_OTERM* oterm = signal.get_oterm(slots);
        if (oterm == nullptr) l_error("oterm", __LINE__);
        // The TDB node supplies only the name in the verbose message, yet a missing node or
        // netlist is an internal error even when that message is off.
        const TDB_NODE* oterm_tdb = tdb != nullptr ? tdb->get_tdb_node_from_oterm(oterm) : nullptr;
        if (oterm_tdb == nullptr) l_error("oterm_tdb", __LINE__);
        if (RTM_CFG::RTM_REPORT_VERBOSE.m_value) {
            std::string name;
            oterm_tdb->get_string_name(tdb, name);
            RTM_DBG::msg("Creating recommendation: fix the following broadcast signal: %s", name.c_str());
        }
        c->classify_recommendation(new RTM_BROADCAST_RECOMMENDATION(oterm), m_flow_state);
    }
}

void RTM_RECOMMENDATION_GENERATOR::generate_recommendations_for_relaxed_atoms(RTM_RECOMMENDATION_CLASSIFIER* c,
                                                                              ATOM_PREDICATE predicate,
                                                                              RTM_RECOMMENDATION::TYPE type)
{
    const RTM_CONSTRAINT_GRAPH* cg = m_flow_state.constraint_graph();
    // Returns before the timing checks, so a flow without relaxed atom constraints needs no timing
    // analysis for this pass.
    if (cg == nullptr || cg->get_relaxed_atom_constraints().empty()) return;
    // 1. The adjusted worst-case slack per super clock transfer.
    RTM_TIMING_ANALYSIS_ITERATOR* ta = m_flow_state.timing_analysis();
    if (ta == nullptr || ta->m_common_timing_analysis == nullptr) l_error("timing_analysis", __LINE__);
    RTM_SLACK_VEC slacks;
    ta->m_common_timing_analysis->get_adjusted_wc_slack_vec(slacks);
    // 2.-3. Candidates in edge order, each atom once (its first occurrence).
    std::vector<const CDB_ATOM_NODE*> candidates;
    std::set<const CDB_ATOM_NODE*> taken;
    for (RBF_EDGE* edge : cg->get_relaxed_atom_constraints()) {
        if (!edge->has_relaxed_weight()) l_error("edge->has_relaxed_weight()", __LINE__);
        // Slacks are looked up by a single super clock transfer, so an edge that stands for all
        // transfers has no entry to compare with.
        if (edge->is_all_clock_transfers()) l_error("super_ct != RBF_EDGE::ALL_CLOCK_TRANSFERS", __LINE__);
        if (!edge->is_setup()) l_error("is_setup()", __LINE__);
        if (edge->get_super_ct() >= slacks.size()) l_error("super_ct < slacks.size()", __LINE__);
        const RTM_SLACK s = slacks[edge->get_super_ct()];
        const RTM_SLACK own = edge->get_slack();
        // Slack is compared relative to the timing relationship, cross-multiplied to avoid
        // division. Own slack -300 at 1000 against -500 at 2000 gives 2000 * -300 = -600000 < 1000
        // * -500 = -500000, so the edge is worse than its transfer. A relationship of 0 is taken
        // as 1, and the long long factors keep the products from overflowing int.
        const long long q = s.m_relationship >= 1 ? s.m_relationship : 1;
        const long long p = own.m_relationship != 0 ? own.m_relationship : 1;
        // The weight before relaxation must also be negative: an edge that already met its
        // constraint then is passed over.
        const bool counts = q * own.m_slack < p * static_cast<long long>(s.m_slack) && edge->get_unrelaxed_weight() < 0;
        if (!counts) continue;
        RTM_CONSTRAINT_GRAPH::ATOM_SET atoms;
        cg->get_skyhopable_atoms_from_constraint(edge, atoms);
        if (atoms.empty()) l_error("!skyhopable_atoms.empty()", __LINE__);
        for (const CDB_ATOM_NODE* atom : atoms) {
            if (atom == nullptr) l_error("atom", __LINE__);
            if (!cg->atom_is_relaxed(atom) || !predicate(atom)) continue;
            // The set only answers whether an atom was seen before; the vector keeps the order of
            // first appearance, so the output does not depend on pointer order.
            if (taken.insert(atom).second) candidates.push_back(atom);
        }
    }
    // 4.
    for (const CDB_ATOM_NODE* atom : candidates) {
        RTM_DBG::msg_if(RTM_CFG::RTM_REPORT_VERBOSE.m_value,
                        "Creating recommendation: fully-register the following block: %s",
                        atom->get_string_hpath().c_str());
        c->classify_recommendation(new RTM_UNREGISTERED_ATOM_RECOMMENDATION(type, atom), m_flow_state);
    }
}

// Each recommendation is given only an index, so it is tied to the order of the path records in
// the constraint graph.
void RTM_RECOMMENDATION_GENERATOR::generate_recommendations_for_broken_long_paths(RTM_RECOMMENDATION_CLASSIFIER* c)
{
    const RTM_CONSTRAINT_GRAPH* cg = m_flow_state.constraint_graph();
    if (cg == nullptr) l_error("m_broken_long_paths", __LINE__);
    const int count = cg->get_broken_long_path_info().count_paths();
    for (int i = 0; i < count; ++i)
        c->classify_recommendation(new RTM_BROKEN_LONG_PATH_RECOMMENDATION(i), m_flow_state);
}
