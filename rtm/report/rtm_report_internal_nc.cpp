// The internal negative-cycle table: one row per constraint edge of a
// cycle, in the constraint graph's own terms.
#include <sstream>
#include <string>
#include <vector>

#include "host/msg/msg.h"
#include "host/rdb/rdb.h"
#include "rtm/config/rtm_assert.h"
#include "rtm/config/rtm_file_init.h"
#include "rtm/constraint_graph/rtm_constraint_graph.h"
#include "rtm/constraint_graph/rtm_rbf_edge.h"
#include "rtm/dual_graph/rtm_dual_graph.h"
#include "rtm/hold/rtm_nc_analyzer.h"
#include "rtm/netlist/rtm_drix_slot.h"
#include "rtm/report/rtm_report.h"

// Fills a table that describes a cycle of constraint edges, one row per edge after a header row.
// Each row joins the edge's own dump, the keepers at its two dual-graph edges and a text that
// depends on the edge type. l_keeper_cells finds a keeper by going from dual-graph edge to slot to
// keeper site, and overwrites the "-1" defaults only when the constraint has that edge.
RTM_FILE_INIT();

namespace {

// The name and id of the keeper at the dual-graph edge's slot; "-1" twice
// without an edge.
void l_keeper_cells(const RTM_FLOW_STATE& state, uint32_t rdg_edge_id, const char* missing, std::string& name,
                    std::string& id)
{
    // Returning early leaves the strings as the caller set them, so the "-1" defaults come from
    // the caller and not from here.
    if (rdg_edge_id == RBF_EDGE::INVALID_ID) return;
    const RTM_DUAL_GRAPH* dual_graph = state.dual_graph();
    if (dual_graph == nullptr || !dual_graph->is_valid_edge_id(rdg_edge_id))
        MSG_INTERNAL_ERROR::report("is_valid_edge_id(edge_id)", "RTM", "rtm_dual_graph", __LINE__);
    const RTM_DRIX_SLOT_MGR* slot_mgr = state.drix_slot_mgr();
    RTM_ASSERT(slot_mgr != nullptr);
    const RTM_DRIX_SLOT slot = slot_mgr->get_slot_from_slot_id(dual_graph->get_edge(rdg_edge_id).get_drix_slot_id());
    const RNL_NODE_P keeper = slot.get_keeper_site(*slot_mgr);
    // An edge that is present must lead to a keeper; the text passed in tells which of the two
    // ends failed.
    if (!keeper.is_present()) MSG_INTERNAL_ERROR::report(missing, "RTM", __FILE__, __LINE__);
    name = keeper.get_string_name(state.rnl_netlist());
    id = std::to_string(keeper.get_id());
}

}  // namespace

void RTM_REPORT::dump_internal_negative_cycle_info(const std::vector<unsigned long>& cycle,
                                                   RDB_TCL_TABLE_OBJECT*& table)
{
    // The table is created before the cycle is looked at, so an empty cycle still gives the caller
    // a table with its header row.
    table = rdb_create_rdb_tcl_table(RTM_REPORT_STRINGS::TBL_INTERNAL_NEGATIVE_CYCLE_NAME);
    table->add_string_row("Negative Cycle Info", "TDB Node1", "DebugID", "TDB Node2", "DebugID",
                          "Extra Constraint Info", RDB_ROW_END);
    if (cycle.empty()) return;
    const RTM_CONSTRAINT_GRAPH* graph = m_flow_state->constraint_graph();
    RTM_ASSERT(graph != nullptr);
    const RTM_DRIX_SLOT_MGR* slot_mgr = m_flow_state->drix_slot_mgr();
    for (const unsigned long id : cycle) {
        // The ids in the cycle are edge ids of the current constraint graph, so the cycle must
        // come from that same graph.
        const RBF_EDGE& edge = graph->get_edge(id);
        // These are set anew for each edge, so a row never carries over a keeper or extra text
        // from the row before.
        std::string node1 = "-1", id1 = "-1", node2 = "-1", id2 = "-1";
        std::string extra = "N/A";
        std::ostringstream text;
        edge.dump(text, false, m_flow_state->rbf_edge_info_mgr());
        l_keeper_cells(*m_flow_state, edge.get_edge1(), "rnl_node1", node1, id1);
        l_keeper_cells(*m_flow_state, edge.get_edge2(), "rnl_node2", node2, id2);
        switch (edge.get_type()) {
            case RBF_EDGE::DONT_TOUCH: {
                RTM_NC_PATH_ENTRY entry;
                // Without a dual graph the entry keeps its default state, and its text is still
                // requested below.
                if (m_flow_state->dual_graph() != nullptr) {
                    RTM_ASSERT(slot_mgr != nullptr);
                    entry.initialize_constraints(m_flow_state->dual_graph(), *slot_mgr, &edge);
                }
                RTM_ASSERT(slot_mgr != nullptr);
                extra = entry.get_string(m_flow_state->dual_graph(), m_flow_state->dont_touch_mgr(), *slot_mgr);
                break;
            }
            case RBF_EDGE::VLAT_LIMIT:
                // Which side of the latency domain the edge bounds is decided by
                // is_domain_entry_constraint; whatever is not an entry is shown as an exit.
                extra = is_domain_entry_constraint(&edge) ? "VLAT Domain Boundary Entry" : "VLAT Domain Boundary Exit";
                break;
            // Other edge types keep "N/A" in the last column.
            default:
                break;
        }
        // The six cells follow the order of the header titles, so a new column has to be added in
        // both places.
        table->add_string_row(text.str(), node1, id1, node2, id2, extra, RDB_ROW_END);
    }
}
