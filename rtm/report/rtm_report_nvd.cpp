/*
 * Fills the NVD database builder with required registers and don't-touch reasons, going edge by
 * edge through the dual graph. The node checks write to the builder at once, while recommendations
 * are collected under a classification root and reach it through a visitor after the last edge.
 * Both routes end in rtm_nvd_add_dont_touch_info, which decides whether a reason is filed under a
 * routing element or an atom. The RTM_REPORT methods are thin entries that gather the needed
 * pointers from the flow state into a run record.
 */
#include "rtm/report/rtm_report_nvd.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host/cdb/cdb_atom.h"
#include "host/dev/dev_device.h"
#include "host/hdb/hdb.h"
#include "host/msg/msg.h"
#include "rtm/config/rtm_file_init.h"
#include "rtm/config/rtm_misc.h"
#include "rtm/constraint_graph/rtm_retiming_solution.h"
#include "rtm/dual_graph/rtm_dual_graph.h"
#include "rtm/flow/rtm_flow_state.h"
#include "rtm/netlist/rtm_drix_slot.h"
#include "rtm/netlist/rtm_rnl_netlist.h"
#include "rtm/recommendations/rtm_classification.h"
#include "rtm/recommendations/rtm_recommendation_generator.h"
#include "rtm/recommendations/rtm_recommendation_kinds.h"
#include "rtm/report/rtm_nvd_database_builder.h"
#include "rtm/report/rtm_report.h"
#include "rtm/restrictions/rtm_dont_touch.h"

RTM_FILE_INIT();

namespace {

// Marks an edge end that has no node. Such an end must not be used to look up a lag or a
// don't-touch record.
constexpr unsigned int l_unassigned = 0xFFFFFFFFu;
// Passed as the edge id when a reason belongs to an atom and not to an edge.
constexpr unsigned int l_no_edge = 0xFFFFFFFFu;

// A reason equal to this text is stored in the shorter wording below. The comparison is exact, so
// the two must be kept in step with the text that arrives.
const char* const l_end_point_reason = "Node is a path end-point with two or more different timing requirements";
const char* const l_end_point_stored = "Node has two or more different timing requirements";
const char* const l_empty_slot_prefix = "On empty slot on port ";

[[noreturn]] void l_error(const char* expression, int line)
{
    MSG_INTERNAL_ERROR::report(expression, "RTM", __FILE__, line);
}

// Goes from the edge's slot id to the slot and on to its keeper site. A slot without a site is an
// internal error, so callers can use the result directly.
RNL_NODE_P l_keeper_site(const RTM_NVD_FILL_RUN& run, const RDG_EDGE& edge)
{
    const RTM_DRIX_SLOT slot = run.slot_mgr->get_slot_from_slot_id(edge.get_drix_slot_id());
    RNL_NODE_P site = slot.get_keeper_site(*run.slot_mgr);
    if (!site) l_error("node", __LINE__);
    return site;
}

// Takes the caller's line, so that the two checks report the place of use.
HDB_NAME_GUID l_atom_name(const CDB_ATOM_NODE* atom, int line)
{
    if (atom == nullptr) l_error("atom", line);
    const HDB_INSTANCE_NAME* name = atom->get_instance_name();
    if (name == nullptr) l_error("iname", line);
    return HDB_NAME_GUID(name);
}

// The text of the node's first applicable don't-touch reason; null when
// none applies.
const char* l_node_check_text(const RTM_NVD_FILL_RUN& run, unsigned int node_id, bool backward)
{
    RTM_DONT_TOUCH record;
    // The reasons are tested in a fixed order, and only the first match gives a text: a node with
    // both multiple requirements and a cross-clock transfer reports the requirements. A record
    // with none of the tested reasons gives null, just like no record.
    if (!run.dont_touch_mgr->find_dont_touch(node_id, record)) return nullptr;
    const RTM_DONT_TOUCH::REASONS& types = record.m_types;
    if (types.test(RTM_DONT_TOUCH::DT_MULTI_REQS_COMB_1) || types.test(RTM_DONT_TOUCH::DT_MULTI_REQS_COMB_2))
        return backward ? RTM_REPORT_STRINGS::MULTIPLE_REQUIREMENTS_BACKWARD_OF_REGISTER_MESSAGE
                        : RTM_REPORT_STRINGS::MULTIPLE_REQUIREMENTS_FORWARD_OF_REGISTER_MESSAGE;
    if (types.test(RTM_DONT_TOUCH::DT_CROSS_CLK_TRANSFER_COMB))
        return backward ? RTM_REPORT_STRINGS::CROSS_CLOCK_TRANSFER_BACKWARD_OF_REGISTER_MESSAGE
                        : RTM_REPORT_STRINGS::CROSS_CLOCK_TRANSFER_FORWARD_OF_REGISTER_MESSAGE;
    if (types.test(RTM_DONT_TOUCH::DT_MULTI_CLK_TRANSFERS_COMB))
        return backward ? RTM_REPORT_STRINGS::MULTI_CLOCK_TRANSFERS_BACKWARD_OF_REGISTER_MESSAGE
                        : RTM_REPORT_STRINGS::MULTI_CLOCK_TRANSFERS_FORWARD_OF_REGISTER_MESSAGE;
    return nullptr;
}

}  // namespace

// Copies only pointers, so the flow state must outlive the record. Nothing is checked here; the
// functions that use a pointer check the ones they need.
RTM_NVD_FILL_RUN rtm_nvd_fill_run(RTM_FLOW_STATE& state)
{
    RTM_NVD_FILL_RUN run;
    run.dual_graph = state.dual_graph();
    run.cumulative_solution = state.cumulative_solution();
    run.slot_mgr = state.drix_slot_mgr();
    run.dont_touch_mgr = state.dont_touch_mgr();
    run.rnl_netlist = state.rnl_netlist();
    run.flow_state = &state;
    return run;
}

// Handles each edge on its own, with up to four results: a recommendation, a reason for the
// source, a reason for the destination and a required register. The RNL netlist is not checked
// here because it is needed only once a reason is filed.
void rtm_nvd_build_reg_property_info(const RTM_NVD_FILL_RUN& run, RTM_NVD_DATABASE_BUILDER& builder)
{
    if (run.dual_graph == nullptr) l_error("dual_graph", __LINE__);
    if (run.cumulative_solution == nullptr) l_error("cumulative_solution", __LINE__);
    if (run.slot_mgr == nullptr) l_error("slot_mgr", __LINE__);
    if (run.dont_touch_mgr == nullptr) l_error("dont_touch_mgr", __LINE__);
    // 1. One visible plain leaf under the root; the generator is made at the
    // first edge that needs it, so runs without a flow state can fill too.
    RTM_ROOT_CLASSIFICATION_SCHEME root;
    {
        auto* leaf = new RTM_VECTOR_CLASSIFICATION_SCHEME;
        leaf->set_visible(true);
        root.set_child_scheme(leaf);
    }
    // Besides saving work, the empty pointer records that no edge asked for recommendations, in
    // which case the visit at the end is skipped.
    std::unique_ptr<RTM_RECOMMENDATION_GENERATOR> generator;
    const unsigned int num_edges = run.dual_graph->get_num_edges();
    for (unsigned int edge_id = 0; edge_id < num_edges; ++edge_id) {
        const RDG_EDGE& edge = run.dual_graph->get_edge(edge_id);
        const unsigned int src = edge.get_src_node_id();
        const unsigned int dst = edge.get_dst_node_id();
        // 2.1
        if (src == l_unassigned && dst == l_unassigned) continue;
        // 2.2 An unassigned end reads as lag 0 without a node check.
        const int src_lag = src == l_unassigned ? 0 : run.cumulative_solution->get_r(src);
        // For example, with a source lag of 0 and a destination lag of 2, no recommendation is
        // made and only the source is checked. With an unassigned source and a destination lag of
        // 0, the recommendation is made and only the destination is checked.
        const int dst_lag = dst == l_unassigned ? 0 : run.cumulative_solution->get_r(dst);
        const CDB_ATOM_NODE* atom =
            run.slot_mgr->get_slot_from_slot_id(edge.get_drix_slot_id()).get_atom_node(*run.slot_mgr);
        // 2.3
        if (src_lag == 0 && dst_lag == 0) {
            if (!generator) {
                if (run.flow_state == nullptr) l_error("flow_state", __LINE__);
                generator =
                    std::make_unique<RTM_RECOMMENDATION_GENERATOR>(*run.flow_state, RTM_RECOMMENDATION::REASON_MESSAGE);
            }
            // This only collects under the root; the builder sees the result in step 3.
            generator->generate_recommendations_for_rdg_edge(root.get_classifier(), edge, nullptr);
        }
        // 2.4
        if (src_lag == 0 && src != l_unassigned)
            if (const char* text = l_node_check_text(run, src, true))
                rtm_nvd_add_dont_touch_info(run, builder, edge_id, atom, text, true);
        // 2.5
        if (dst_lag == 0 && dst != l_unassigned)
            if (const char* text = l_node_check_text(run, dst, false))
                rtm_nvd_add_dont_touch_info(run, builder, edge_id, atom, text, true);
        // 2.6
        if (edge.get_reg_min() > 0) rtm_nvd_add_required_reg(run, edge, builder);
    }
    // 3.
    if (generator) {
        // One visit after the loop passes on the recommendations of all edges together, so it must
        // not move into the loop, where earlier ones would be visited again.
        RTM_DONT_TOUCH_REASON_NVD_VISITOR visitor(&builder, run.flow_state);
        root.get_classifier()->accept_visitor(visitor);
    }
}

// Files the register under the instance name of the edge's keeper site. The caller has already
// decided that the edge needs one, as the minimum is not tested here.
void rtm_nvd_add_required_reg(const RTM_NVD_FILL_RUN& run, const RDG_EDGE& edge, RTM_NVD_DATABASE_BUILDER& builder)
{
    RNL_NODE_P site = l_keeper_site(run, edge);
    const HDB_INSTANCE_NAME* name = rtm_get_instance_name_for_node(site, *run.slot_mgr, true);
    if (name == nullptr) l_error("iname", __LINE__);
    builder.add_required_reg(HDB_NAME_GUID(name));
}

// Chooses the place for one reason: the given atom when there is no edge, otherwise the routing
// element, the instance of the keeper site or, for an empty input slot, the given atom. The atom
// may be null unless the first or last case applies.
void rtm_nvd_add_dont_touch_info(const RTM_NVD_FILL_RUN& run, RTM_NVD_DATABASE_BUILDER& builder, unsigned int edge_id,
                                 const CDB_ATOM_NODE* atom, std::string reason, bool flag)
{
    // 1.
    if (reason == l_end_point_reason) reason = l_end_point_stored;
    // 2.
    if (edge_id == l_no_edge) {
        // Without an edge there is no slot to look at, so the atom is the only key and must be
        // present.
        builder.add_atom_dt_info(l_atom_name(atom, __LINE__), NVD_RTM_DONT_TOUCH_INFO(reason, flag, false));
        return;
    }
    // 3.
    if (run.dual_graph == nullptr || run.slot_mgr == nullptr || run.rnl_netlist == nullptr)
        l_error("run.dual_graph && run.slot_mgr && run.rnl_netlist", __LINE__);
    const RDG_EDGE& edge = run.dual_graph->get_edge(edge_id);
    const RTM_DRIX_SLOT slot = run.slot_mgr->get_slot_from_slot_id(edge.get_drix_slot_id());
    RNL_NODE_P site = l_keeper_site(run, edge);
    const unsigned int gid = run.rnl_netlist->get_re_gid_for_node(site);
    // Both conditions are needed: the slot is an input terminal, and its site has a known anchor
    // type.
    const bool input_slot = slot.get_type() == RTM_NODE_TYPE_ITERM &&
                            run.slot_mgr->get_drix_type(RTM_DRIX_NODE_TRAIT_ANCHOR, site) != RTM_NODE_TYPE_UNKNOWN;
    // 4.
    if (gid != static_cast<unsigned int>(DEV_ILLEGAL_GLOBAL_ID)) {
        // The routing element is tested before the input slot, so a site that has one is filed by
        // its id even if the slot is an input.
        builder.add_re_dt_info(gid, NVD_RTM_DONT_TOUCH_INFO(reason, flag, false));
        return;
    }
    // 5.
    if (!input_slot) {
        // A site that is neither at a routing element nor an input slot has an instance name of
        // its own, which is used in place of the atom's.
        const HDB_INSTANCE_NAME* name = rtm_get_instance_name_for_node(site, *run.slot_mgr, true);
        if (name == nullptr) l_error("iname", __LINE__);
        builder.add_atom_dt_info(HDB_NAME_GUID(name), NVD_RTM_DONT_TOUCH_INFO(reason, flag, false));
        return;
    }
    // 6.
    const HDB_NAME_GUID atom_name = l_atom_name(atom, __LINE__);
    const CDB_ATOM_ITERM* iterm = site.get_iterm();
    if (iterm == nullptr) l_error("iterm", __LINE__);
    std::string port = iterm->get_port_name();
    // A port without a name is shown by its type number. Port "ena" with the reason "X" is stored
    // as "On empty slot on port ena: X"; an unnamed port of type 7 gives "On empty slot on port 7:
    // X".
    if (port.empty()) port = std::to_string(iterm->get_port_type());
    builder.add_atom_dt_info(atom_name,
                             NVD_RTM_DONT_TOUCH_INFO(l_empty_slot_prefix + port + ": " + reason, flag, true));
}

// Passes the first reason text of a don't-touch recommendation to the builder. Recommendations of
// other kinds and those without a text are skipped silently, but a missing atom is an internal
// error.
void RTM_DONT_TOUCH_REASON_NVD_VISITOR::visit_recommendation(RTM_RECOMMENDATION* recommendation)
{
    // 1.
    auto* dt = dynamic_cast<RTM_DONT_TOUCH_RECOMMENDATION*>(recommendation);
    if (dt == nullptr) return;
    if (m_flow_state == nullptr || m_builder == nullptr) l_error("m_flow_state && m_builder", __LINE__);
    // 2.
    std::vector<std::string> texts;
    dt->get_strings(texts, *m_flow_state, RTM_RECOMMENDATION::REASON_MESSAGE);
    if (texts.empty()) return;
    // 3.
    const CDB_ATOM_NODE* atom = dt->get_atom(*m_flow_state);
    if (atom == nullptr) l_error("atom != nullptr", __LINE__);
    // 4.
    unsigned int edge_id = l_no_edge;
    if (const auto* edge = dynamic_cast<const RTM_EDGE_RECOMMENDATION*>(dt)) {
        edge_id = edge->get_edge_id();
        if (edge_id == RDG_INVALID_EDGE_ID) l_error("edge_id != RDG_INVALID_EDGE_ID", __LINE__);
    }
    // 5.
    add_dont_touch_info(edge_id, atom, texts.front(), false);
}

// Makes a new run record from the flow state for each reason, which costs only a few pointer
// copies. The visitor passes false as the flag, whereas the node checks in the edge loop pass
// true.
void RTM_DONT_TOUCH_REASON_NVD_VISITOR::add_dont_touch_info(unsigned int edge_id, const CDB_ATOM_NODE* atom,
                                                            std::string reason, bool flag)
{
    rtm_nvd_add_dont_touch_info(rtm_nvd_fill_run(*m_flow_state), *m_builder, edge_id, atom, std::move(reason), flag);
}

void RTM_REPORT::build_reg_property_info_for_nvd(RTM_NVD_DATABASE_BUILDER& builder)
{
    rtm_nvd_build_reg_property_info(rtm_nvd_fill_run(*m_flow_state), builder);
}

void RTM_REPORT::add_required_reg_to_nvd(const RDG_EDGE& edge, RTM_NVD_DATABASE_BUILDER& builder)
{
    rtm_nvd_add_required_reg(rtm_nvd_fill_run(*m_flow_state), edge, builder);
}
