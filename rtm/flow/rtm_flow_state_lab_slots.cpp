// Restrictions of the run state on the logic-block clock-enable and
// synchronous-clear register slots.
#include <map>
#include <set>
#include <tuple>

#include "host/cdb/cdb_atom.h"
#include "host/dygr/dygr.h"
#include "host/msg/msg.h"
#include "rtm/config/rtm_assert.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_dbg.h"
#include "rtm/config/rtm_file_init.h"
#include "rtm/config/rtm_format.h"
#include "rtm/config/rtm_misc.h"
#include "rtm/constraint_graph/rtm_constraint_graph.h"
#include "rtm/constraint_graph/rtm_rbf_edge.h"
#include "rtm/dual_graph/rtm_dual_graph.h"
#include "rtm/flow/rtm_flow_state.h"
#include "rtm/netlist/rtm_drix_slot.h"
#include "rtm/netlist/rtm_node_capacity.h"

// Two separate passes over the dual-graph edges turn facts about logic-block control slots into
// constraints. One ties clock-enable slots that share a place to each other, the other forbids
// registers in slots fed by a single local multiplexer. Both classify a slot by the type of its
// global id, compare block coordinates and write only to the constraint graph. They need the dual
// graph, the constraint graph and the slot manager in place, and assert that is_vk() holds.
RTM_FILE_INIT();

using CFG = RTM_CFG;

namespace {

// (x, y, index) of a location gid; all -1 when the placement information
// does not know it.
std::tuple<int, int, int> l_location(const DYGR_DIE_INFO* die_info, unsigned int gid)
{
    DEV_LOCATION loc;
    if (die_info == nullptr || !die_info->get_location(gid, loc)) return std::make_tuple(-1, -1, -1);
    return std::make_tuple(loc.get_component(13), loc.get_component(14), loc.get_component(15));
}

// The coordinates of a routing element as the active route information
// reads them.
void l_route_xy(unsigned int gid, int& x, int& y)
{
    // An active route information and a known element are preconditions here, unlike l_location(),
    // which answers -1 for a gid it cannot place.
    const DYGR_ROUTE_INFO_SINGLETON_MANAGER& mgr = DYGR_ROUTE_INFO_SINGLETON_MANAGER::get();
    RTM_ASSERT(mgr.m_active.is_valid());
    const DYGR_ROUTE_ELEMENT* element = mgr.m_active.get()->get_route_element(gid);
    RTM_ASSERT(element != nullptr);
    // The kind of route information decides how the element must be read, so the accessor has to
    // match it. The result is compared with l_location() coordinates, which are plain ints.
    switch (mgr.m_active.get_kind()) {
        case DYGR_ROUTE_INFO_SINGLETON_MANAGER::KIND_UDM_TG:
            x = DYGR_ROUTE_ELEMENT_UDM_TG::get_x(element);
            y = DYGR_ROUTE_ELEMENT_UDM_TG::get_y(element);
            return;
        case DYGR_ROUTE_INFO_SINGLETON_MANAGER::KIND_UDM_HIER:
            x = DYGR_ROUTE_ELEMENT_UDM_HIER::get_x(element);
            y = DYGR_ROUTE_ELEMENT_UDM_HIER::get_y(element);
            return;
        default:
            // Narrowing to a signed 16-bit value makes a stored 0xFFFF come out as -1 instead of
            // 65535.
            x = static_cast<short>(element->x);
            y = static_cast<short>(element->y);
            return;
    }
}

}  // namespace

void RTM_FLOW_STATE::tie_clock_enable_drixs()
{
    RTM_ASSERT(is_vk());
    RTM_ASSERT(m_dual_graph != nullptr && m_constraint_graph != nullptr && m_drix_slot_mgr != nullptr);
    const RTM_DRIX_SLOT_MGR& slot_mgr = *m_drix_slot_mgr;
    // Remembers the first edge met for each key. Later edges with the same key are tied to that
    // one, so a group forms a star around its lowest edge id.
    std::map<std::tuple<int, int, int>, unsigned int> first_at_key;
    int num_tied = 0;
    for (unsigned int edge_id = 0; edge_id < m_dual_graph->get_num_edges(); ++edge_id) {
        const RDG_EDGE& edge = m_dual_graph->get_edge(edge_id);
        const RTM_DRIX_SLOT slot = slot_mgr.get_slot_from_slot_id(edge.get_drix_slot_id());
        const unsigned int gid = slot.get_global_id(slot_mgr);
        if (slot_mgr.drix_util().get_lab_drix_type(gid) != DRIX::LAB_DRIX_TYPE::CEN) continue;
        const std::tuple<int, int, int> loc = l_location(m_dygr_die_info, gid);
        // Dividing the index by 4 puts four neighbouring indices under one key: at the same x and
        // y, indices 4 to 7 all give 1 and are tied, while index 8 gives 2 and starts a new group.
        const std::tuple<int, int, int> key(std::get<0>(loc), std::get<1>(loc), std::get<2>(loc) / 4);
        const auto found = first_at_key.find(key);
        if (found == first_at_key.end()) {
            first_at_key.emplace(key, edge.get_id());
            continue;
        }
        RTM_ASSERT(m_dual_graph->is_valid_edge_id(found->second));
        const RDG_EDGE& first = m_dual_graph->get_edge(found->second);
        // Tied edges must start from the same register count. The two counts and both slots go
        // into the message so that the mismatch can be traced to the netlist.
        if (first.get_reg_count() != edge.get_reg_count()) {
            const RTM_DRIX_SLOT first_slot = slot_mgr.get_slot_from_slot_id(first.get_drix_slot_id());
            const std::string text = rtm_format(
                "Cannot tie the following slots together becaused of mismatched register count (%d and %d "
                "resp.):\n%s\n%s",
                first.get_reg_count(), edge.get_reg_count(), first_slot.get_detailed_string(slot_mgr).c_str(),
                slot.get_detailed_string(slot_mgr).c_str());
            MSG_INTERNAL_ERROR::report(text.c_str(), "RTM", __FILE__, __LINE__);
        }
        // The edge just visited is tied to the remembered one, not to its direct predecessor.
        // Three slots under one key therefore make two ties, and num_tied counts ties rather than
        // groups.
        m_constraint_graph->tie_edges_together(&edge, &first);
        ++num_tied;
    }
    RTM_DBG::msg("Tied %d lab drix clock enable slot pairs", num_tied);
}

void RTM_FLOW_STATE::disable_ce_sclr_leims()
{
    RTM_ASSERT(is_vk());
    RTM_ASSERT(m_dual_graph != nullptr && m_constraint_graph != nullptr && m_drix_slot_mgr != nullptr);
    const RTM_DRIX_SLOT_MGR& slot_mgr = *m_drix_slot_mgr;
    const RTM_DUAL_GRAPH& graph = *m_dual_graph;
    // Holds the multiplexer edges already dealt with. Several slots can hang on one multiplexer,
    // and only the first of them met in edge order gets the restriction.
    std::set<unsigned int> handled;
    int num_clken = 0, num_sclr = 0;
    for (unsigned int edge_id = 0; edge_id < graph.get_num_edges(); ++edge_id) {
        const RDG_EDGE& edge = graph.get_edge(edge_id);
        const RTM_DRIX_SLOT slot = slot_mgr.get_slot_from_slot_id(edge.get_drix_slot_id());
        // 1. The slot's location gid.
        unsigned int gid;
        // Where the gid comes from depends on the slot type: a routing element carries its own, a
        // free flip-flop is looked up through the output term it is connected to, and other slots
        // use the location of their atom.
        if (slot.get_type() == RTM_NODE_TYPE_RE) {
            RTM_ASSERT(slot.is_dev_global_id());
            gid = slot.get_re_gid();
        } else if (slot.get_type() == RTM_NODE_TYPE_FREE_FF) {
            RTM_ASSERT(slot.is_rtm_invariant_oterm());
            const RTM_INVARIANT_OTERM& inv = slot.get_invariant_oterm();
            // A slot without an atom, or with a pseudo term, has no output term to look up and
            // stops at the assertion below.
            const CDB_ATOM_OTERM* oterm =
                slot.get_atom_node(slot_mgr) == nullptr || inv.is_pseudo_type() ? nullptr : inv.get_oterm(slot_mgr);
            RTM_ASSERT(oterm);
            gid = m_free_ff_map == nullptr ? DEV_ILLEGAL_GLOBAL_ID
                                           : m_free_ff_map->get_free_ff_gid_connected_to_oterm(oterm);
        } else {
            const CDB_ATOM_NODE* atom = slot.get_atom_node(slot_mgr);
            gid = atom == nullptr ? DEV_ILLEGAL_GLOBAL_ID : static_cast<unsigned int>(atom->get_location_index());
        }
        // 2. A clock-enable or synchronous-clear slot whose option is on.
        const int type = slot_mgr.drix_util().get_lab_drix_type(gid);
        // Each type has its own option, and a slot has one type, so at most one of the two flags
        // is true. The counter choice at the end of the loop relies on this.
        const bool is_clken = type == DRIX::LAB_DRIX_TYPE::CEN && CFG::RTM_CE_LEIM_IS_NOT_DRIX.m_value;
        const bool is_sclr = type == DRIX::LAB_DRIX_TYPE::SCLR && CFG::RTM_SCLR_LEIM_IS_NOT_DRIX.m_value;
        if (!is_clken && !is_sclr) continue;
        // 3. Its source region has one input slot, not handled yet.
        const RDG_NODE_ID node_id = edge.get_src_node_id();
        RTM_ASSERT(node_id < static_cast<RDG_NODE_ID>(graph.get_num_nodes()));
        const RDG_NODE& node = graph.get_node(node_id);
        // With no input or with several there is no single multiplexer that drives the region, so
        // the slot is left unrestricted.
        if (node.num_in_edges() != 1) continue;
        // in_begin() is an offset into the combined edge list, not an edge id, and has to be
        // translated before it can index an edge. The fanout loop below does the same.
        const unsigned int leim_edge_id = graph.get_combined_edge_from_offset(node.in_begin());
        if (handled.count(leim_edge_id) != 0) continue;
        // 4. That slot is a routing element: the multiplexer.
        RTM_ASSERT(graph.is_valid_edge_id(leim_edge_id));
        const RDG_EDGE& leim_edge = graph.get_edge(leim_edge_id);
        const RTM_DRIX_SLOT leim_slot = slot_mgr.get_slot_from_slot_id(leim_edge.get_drix_slot_id());
        if (leim_slot.get_type() != RTM_NODE_TYPE_RE) continue;
        RTM_ASSERT(leim_slot.is_dev_global_id());
        const unsigned int leim_gid = leim_slot.get_re_gid();
        if (leim_gid == DEV_ILLEGAL_GLOBAL_ID) continue;
        int leim_route_x = 0, leim_route_y = 0;
        l_route_xy(leim_gid, leim_route_x, leim_route_y);
        // 5. Every slot the region feeds is a slot like this one, at the
        // multiplexer's block.
        for (unsigned int offset = node.out_begin(); offset < node.out_end(); ++offset) {
            // The region's fanout includes the edge being visited, so its own position is checked
            // here too. A fanout slot of another type is an internal error, because the
            // restriction below would rest on a wrong picture of the region.
            const unsigned int out_id = graph.get_combined_edge_from_offset(offset);
            RTM_ASSERT(graph.is_valid_edge_id(out_id));
            const RTM_DRIX_SLOT out_slot = slot_mgr.get_slot_from_slot_id(graph.get_edge(out_id).get_drix_slot_id());
            const unsigned int out_gid = out_slot.get_global_id(slot_mgr);
            const std::tuple<int, int, int> loc = l_location(m_dygr_die_info, out_gid);
            const int forward_x = std::get<0>(loc), forward_y = std::get<1>(loc);
            RTM_ASSERT(forward_x == leim_route_x);
            RTM_ASSERT(forward_y == leim_route_y);
            if (slot_mgr.drix_util().get_lab_drix_type(out_gid) != type) {
                const std::string text = rtm_format("Unexpected dual graph fanout from slot %s",
                                                    leim_slot.get_detailed_string(slot_mgr).c_str());
                MSG_INTERNAL_ERROR::report(text.c_str(), "RTM", __FILE__, __LINE__);
            }
        }
        // 6. It is a local input multiplexer.
        RTM_ASSERT(rtm_get_enum_from_gid(leim_gid) == DEV_ELEMENT_LEIM);
        // 7. The slot may gain no register.
        m_constraint_graph->add_slot_restriction_constraint(slot.get_id(), slot.get_id(), RBF_EDGE::RESTRICT_SLOT_USE,
                                                            0, 0, nullptr);
        // 8.
        handled.insert(leim_edge_id);
        // The conditional yields the counter itself, so the increment lands in the one that
        // matches the slot's type.
        ++(is_clken ? num_clken : num_sclr);
    }
    RTM_DBG::msg("Disabled %d clken leims", num_clken);
    RTM_DBG::msg("Disabled %d sclr leims", num_sclr);
}
