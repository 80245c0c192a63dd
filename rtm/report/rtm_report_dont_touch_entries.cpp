// The don't-touch entries of a limiting constraint in the recommendations
// table of a critical chain, and the three-cell row of a slot's record.
#include "rtm/report/rtm_report_dont_touch_entries.h"

#include <cstdio>
#include <string>
#include <vector>

#include "host/msg/msg.h"
#include "host/rdb/rdb.h"
#include "rtm/config/rtm_file_init.h"
#include "rtm/config/rtm_misc.h"
#include "rtm/constraint_graph/rtm_rbf_edge.h"
#include "rtm/dual_graph/rtm_domain_mgr.h"
#include "rtm/dual_graph/rtm_dual_graph.h"
#include "rtm/netlist/rtm_drix_slot.h"
#include "rtm/recommendations/rtm_classification.h"
#include "rtm/recommendations/rtm_merged_recommendation.h"
#include "rtm/recommendations/rtm_recommendation_generator.h"
#include "rtm/recommendations/rtm_recommendation_visitors.h"
#include "rtm/report/rtm_report.h"
#include "rtm/restrictions/rtm_dont_touch.h"

// Turns a limiting constraint into text rows that say what restricts its dual-graph node or edge.
// build_dont_touch_entries_for_constraint takes one of three routes: the node's latency kinds, the
// edge of a slot, or the node itself. On each route the generator files recommendations into a
// classifier tree, and only then does a visitor write that tree to the table. The node route also
// takes rows straight from the node's don't-touch record, through the two free functions.
// build_dont_touch_row stands apart: it builds one row for an edge's slot and leaves adding it to
// the caller.
RTM_FILE_INIT();

namespace {

using REC = RTM_RECOMMENDATION;

// add_string_row takes a varying number of cells, so RDB_ROW_END has to close the list; here the
// row has a single cell.
void l_add_text(RDB_TCL_TABLE_OBJECT& table, const std::string& text) { table.add_string_row(text, RDB_ROW_END); }

// The format must hold exactly one int conversion: "#1 was %d ps" with 2500 gives "#1 was 2500
// ps".
std::string l_format(const char* fmt, int value)
{
    // snprintf cuts longer text at 127 characters, and the return copies the buffer into a string
    // before it goes out of scope.
    char text[128];
    std::snprintf(text, sizeof text, fmt, value);
    return text;
}

// The value row of one requirement, then its From and To rows when named.
void l_add_requirement_rows(RDB_TCL_TABLE_OBJECT& table, const char* value_fmt, const RTM_DONT_TOUCH::REQ& req)
{
    // The value row is written for every requirement, while either end may be unnamed and then
    // gets no row, so a requirement takes one to three rows.
    l_add_text(table, l_format(value_fmt, req.m_value));
    if (req.m_has_src) l_add_text(table, "   From " + req.m_src_name);
    if (req.m_has_dst) l_add_text(table, "   To " + req.m_dst_name);
}

}  // namespace

void rtm_add_dont_touch_reason_rows(RDB_TCL_TABLE_OBJECT& table, const std::vector<REC::TYPE>& types)
{
    for (const REC::TYPE type : types) {
        // The type is used directly as an index into REASON_STR, so each value passed in must have
        // an entry there.
        l_add_text(table, std::string(" ") + REC::REASON_STR[type]);
        if (type == REC::DRIVES_ASYNCH_SIGNAL) l_add_text(table, RTM_REPORT_STRINGS::RESET_STRATEGIES_LINK);
    }
}

void rtm_add_dont_touch_cluster_rows(RDB_TCL_TABLE_OBJECT& table, const RTM_DONT_TOUCH& record,
                                     const RTM_DOMAIN_MGR& domain_mgr)
{
    // Either bit opens the section, so its reason heading appears once even when both requirements
    // are recorded.
    const bool has_req_1 = record.m_types.test(RTM_DONT_TOUCH::DT_MULTI_REQS_COMB_1);
    const bool has_req_2 = record.m_types.test(RTM_DONT_TOUCH::DT_MULTI_REQS_COMB_2);
    if (has_req_1 || has_req_2) {
        l_add_text(table, std::string(" ") + REC::REASON_STR[REC::CLUSTER_MULTIPLE_REQUIREMENTS]);
        l_add_requirement_rows(table, "  Timing Relationship #1 was %d ps", record.req_1());
        if (has_req_2)
            l_add_requirement_rows(table, "  Timing Relationship #2 was %d ps", record.req_2());
        else
            l_add_text(table, "  Timing Relationship #2 was an unanalyzed path");
    }
    if (record.m_types.test(RTM_DONT_TOUCH::DT_CROSS_CLK_TRANSFER_COMB)) {
        l_add_text(table, std::string(" ") + REC::REASON_STR[REC::CLUSTER_CROSS_CLOCK_TRANSFER]);
        l_add_text(table, std::string("  Cross-Clock transfer is found at the node's ") +
                              (record.cross_clk_info().m_is_fanout ? "fanouts" : "fanins"));
        // The cast lets one upper-bound test catch negative ids too: -1 becomes the largest
        // unsigned value, which is beyond any real transfer count.
        const unsigned int ct = static_cast<unsigned int>(record.cross_clk_info().m_cross_ct_id);
        if (ct >= domain_mgr.get_num_ct())
            MSG_INTERNAL_ERROR::report("ct < domain_mgr.get_num_ct()", "RTM", __FILE__, __LINE__);
        const std::pair<int, int> clocks = domain_mgr.get_clk_pair(ct);
        l_add_text(table, "   SRC clock: " + RTM_DOMAIN_MGR::get_clock_name(clocks.first, true));
        l_add_text(table, "   DST clock: " + RTM_DOMAIN_MGR::get_clock_name(clocks.second, false));
    }
    if (record.m_types.test(RTM_DONT_TOUCH::DT_MULTI_CLK_TRANSFERS_COMB)) {
        l_add_text(table, std::string(" ") + REC::REASON_STR[REC::CLUSTER_MULTIPLE_CLOCK_TRANSFERS]);
        char text[128];
        std::snprintf(text, sizeof text, " %u clock transfers are found at fanin(s)/fanout(s) of this node",
                      static_cast<unsigned int>(record.multi_ct_list().size()));
        l_add_text(table, text);
        // Each transfer gets one row with both clocks, in the order of the list, so these rows
        // match the count written above them.
        for (const unsigned int ct : record.multi_ct_list()) {
            if (ct >= domain_mgr.get_num_ct())
                MSG_INTERNAL_ERROR::report("ct < domain_mgr.get_num_ct()", "RTM", __FILE__, __LINE__);
            const std::pair<int, int> clocks = domain_mgr.get_clk_pair(ct);
            l_add_text(table, "  SRC clock: " + RTM_DOMAIN_MGR::get_clock_name(clocks.first, true) +
                                  " --> DST clock: " + RTM_DOMAIN_MGR::get_clock_name(clocks.second, false));
        }
    }
}

void RTM_REPORT::build_dont_touch_entries_for_constraint(const RBF_EDGE* constraint, RNL_NODE_P node,
                                                         RDB_TCL_TABLE_OBJECT*& table) const
{
    // A null constraint, or one of a type not listed here, leaves the table as it was.
    if (constraint == nullptr) return;
    const RBF_EDGE::EDGE_TYPE type = constraint->get_type();
    if (type != RBF_EDGE::DONT_TOUCH && type != RBF_EDGE::VLAT_LIMIT && type != RBF_EDGE::SYNCHRONIZER_FW_ONLY) return;

    const RTM_DUAL_GRAPH& dual_graph = *m_flow_state->dual_graph();
    const RDG_NODE_ID host_id = dual_graph.get_host_node_id();
    // The destination end is reported unless it is the host, in which case the source end is. A
    // constraint from node 5 to the host therefore reports on node 5; with the host at both ends
    // there is no node to describe.
    RDG_NODE_ID node_id = constraint->get_dst_node_id();
    if (node_id == host_id) {
        node_id = constraint->get_src_node_id();
        if (node_id == host_id) MSG_INTERNAL_ERROR::report("node_id != host_id", "RTM", "tsx/rtm/rtm_report", __LINE__);
    }
    // A node id beyond the node records is the dual graph's internal error.
    const RDG_NODE& rdg_node = dual_graph.get_node(node_id);
    RTM_FLOW_STATE& fs = *m_flow_state;
    RTM_RECOMMENDATION_GENERATOR generator(fs, RTM_RECOMMENDATION::REASON_MESSAGE);

    if (type == RBF_EDGE::VLAT_LIMIT) {
        // Without a latency kind the tree stays empty and its visit writes
        // nothing.
        bool has_kind = false;
        // These four kinds must match the list in the generating loop below; a kind tested here
        // but not generated there would let an empty tree through.
        for (const VLAT_TYPE kind : {IN_VLAT, OUT_VLAT, RAM_READ_VLAT, RAM_WRITE_VLAT})
            has_kind = has_kind || rdg_node.is_variable_latency_type(kind);
        if (!has_kind) return;
        // The latency recommendations of the node's kinds, filed into a type
        // and merging-vector tree, written by the reason visitor at depth 1.
        auto* by_type = new RTM_TYPE_CLASSIFICATION_SCHEME;
        by_type->set_visible(false);
        by_type->set_child_scheme(new RTM_MERGING_VECTOR_CLASSIFICATION_SCHEME);
        RTM_ROOT_CLASSIFICATION_SCHEME root(by_type);
        // The host's side of the constraint sets the direction: host to node is forward, and node
        // to host is backward.
        const VLAT_DIRECTION direction = constraint->get_src_node_id() == host_id ? VLAT_FORWARD : VLAT_BACKWARD;
        for (const VLAT_TYPE kind : {IN_VLAT, OUT_VLAT, RAM_READ_VLAT, RAM_WRITE_VLAT})
            if (rdg_node.is_variable_latency_type(kind))
                generator.generate_latency_recommendation_for_rdg_node(root.get_classifier(), rdg_node, kind,
                                                                       direction);
        // The visitor runs once, after the loop has filed all the node's kinds, so their reasons
        // come out as one tree.
        RTM_DONT_TOUCH_REASON_TABLE_VISITOR visitor(fs, table);
        root.get_classifier()->accept_visitor(visitor);
        return;
    }

    // The joint point's own slot wins when it is don't-touch.
    const RTM_DONT_TOUCH_MGR& dont_touch_mgr = *m_flow_state->dont_touch_mgr();
    // The constraint's first edge is the default choice. It may be INVALID_ID, and unless the node
    // supplies an edge below, that sends the constraint to the node route.
    uint32_t rdg_edge_id = constraint->get_edge1();
    if (node.is_present()) {
        const int own = dual_graph.find_edge(node);
        // find_edge reports a node without an edge as a negative number, so this test must come
        // before the cast to an unsigned edge id.
        if (own >= 0 &&
            dont_touch_mgr.dont_touch_exists(dual_graph.get_edge(static_cast<unsigned int>(own)).get_drix_slot_id()))
            rdg_edge_id = static_cast<uint32_t>(own);
    }
    if (rdg_edge_id != RBF_EDGE::INVALID_ID) {
        // The slot's recommendations for the constraint, filed into a
        // register and vector tree, written by the reason visitor at depth 1.
        auto* by_register = new RTM_REGISTER_CLASSIFICATION_SCHEME<RTM_RECOMMENDATION::ENDPOINT_MY_DOMAIN>;
        by_register->set_child_scheme(new RTM_VECTOR_CLASSIFICATION_SCHEME);
        RTM_ROOT_CLASSIFICATION_SCHEME root(by_register);
        // The constraint is passed along with the edge here, whereas the node route at the end
        // asks the generator about the node alone.
        generator.generate_recommendations_for_rdg_edge(root.get_classifier(), dual_graph.get_edge(rdg_edge_id),
                                                        constraint);
        RTM_DONT_TOUCH_REASON_TABLE_VISITOR visitor(fs, table);
        root.get_classifier()->accept_visitor(visitor);
        return;
    }

    table->add_string_row("due to the following restrictions:", RDB_ROW_END);
    // The node's recommendations in a vector tree; when it takes none, the
    // node record's reason rows.
    RTM_ROOT_CLASSIFICATION_SCHEME root(new RTM_VECTOR_CLASSIFICATION_SCHEME);
    RTM_DONT_TOUCH record;
    const bool has_record = dont_touch_mgr.find_dont_touch(node_id, record);
    // The generator call stands first in the condition because it also fills the tree; with
    // has_record in front, a node without a record would skip it and lose its recommendations. The
    // record's own reasons are used only when the call returns 0.
    if (generator.generate_recommendations_for_rdg_node(root.get_classifier(), rdg_node) == 0 && has_record)
        rtm_add_dont_touch_reason_rows(*table, generator.get_restriction_recommendations(record, nullptr));
    RTM_NODE_DONT_TOUCH_REASON_TABLE_VISITOR visitor(fs, table);
    root.get_classifier()->accept_visitor(visitor);
    // A SYNCHRONIZER_FW_ONLY constraint also reaches this point but gets no cluster rows.
    if (type == RBF_EDGE::DONT_TOUCH) rtm_add_dont_touch_cluster_rows(*table, record, domain_mgr());
}

// Returns null when the slot has no don't-touch record. Otherwise the caller receives a vector
// made with new that holds three cells: the given text, the keeper's name and the record's
// description.
std::vector<RDB_TABLE_ELEMENT*>* RTM_REPORT::build_dont_touch_row(std::string& text, RDG_EDGE& edge)
{
    const RTM_DRIX_SLOT_MGR& slot_mgr = *m_flow_state->drix_slot_mgr();
    const RTM_DRIX_SLOT slot = slot_mgr.get_slot_from_slot_id(edge.get_drix_slot_id());
    RTM_DONT_TOUCH record;
    // The lookup comes before any allocation, so the null return has nothing to release.
    if (!m_flow_state->dont_touch_mgr()->find_dont_touch(slot.get_id(), record)) return nullptr;
    const RNL_NODE_P keeper = slot.get_keeper_site(slot_mgr);
    // A slot without a keeper gets an empty name, which keeps the row at three cells and the
    // description in the third.
    const std::string name =
        keeper.is_present() ? rtm_get_instance_based_string_for_node(keeper, slot_mgr, true) : std::string();
    auto* row = new std::vector<RDB_TABLE_ELEMENT*>();
    row->push_back(new RDB_TABLE_STRING_ELEMENT(text));
    row->push_back(new RDB_TABLE_STRING_ELEMENT(name));
    row->push_back(new RDB_TABLE_STRING_ELEMENT(record.get_string(slot_mgr, nullptr, nullptr, false)));
    return row;
}
