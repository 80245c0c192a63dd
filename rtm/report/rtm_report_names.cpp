// Reported names: chain types, clock domains and transfers, block keepers
// and their names, unregistered DSP and RAM nodes, boundary ports, domain
// entry constraints and the keeper order.
#include "rtm/report/rtm_report_names.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "host/cdb/cdb_atom.h"
#include "host/cut/cut_atom_util.h"
#include "host/hdb/hdb.h"
#include "host/hdb/hdb_ip.h"
#include "host/msg/msg.h"
#include "host/tdb/tdb_netlist.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_dbg.h"
#include "rtm/config/rtm_file_init.h"
#include "rtm/config/rtm_misc.h"
#include "rtm/constraint_graph/rtm_constraint_graph.h"
#include "rtm/constraint_graph/rtm_rbf_edge.h"
#include "rtm/dual_graph/rtm_domain_mgr.h"
#include "rtm/dual_graph/rtm_dual_graph.h"
#include "rtm/hold/rtm_vlat_info.h"
#include "rtm/netlist/rtm_drix_slot.h"
#include "rtm/report/rtm_report.h"

RTM_FILE_INIT();

namespace {

using CFG = RTM_CFG;

[[noreturn]] void l_internal_error(const char* text, int line)
{
    // Callers pass their own __LINE__, so the report points at the failed check and not at this
    // helper.
    MSG_INTERNAL_ERROR::report(text, "RTM", __FILE__, line);
}

const char* const l_kelshift_taps_string = "kelshift_taps:";
// The closing null ends the loops that walk this list, so new entries go before it. The order
// matters to get_deprecated_lpm_name, where a later matching entry replaces an earlier one.
const char* const deprecated_lpm_strings[] = {"lpm_divide:", "lpm_mult:", "lpm_counter:", "kelmult_complex:", nullptr};

// The full hierarchy path of an instance, levels separated by "|".
std::string l_hierarchy_path(const HDB_INSTANCE_NAME* iname)
{
    // A null instance gives an empty path, in which no pattern is found, so the callers need no
    // null test of their own.
    std::string path;
    if (iname != nullptr) iname->get_hierarchy_path(iname->get_root_iname(), path, true, 2);
    return path;
}

}  // namespace

void l_sort_on_reported_names(std::vector<RNL_NODE_P>& keepers, const RTM_DRIX_SLOT_MGR& slot_mgr)
{
    // Each name is built once up front, because building it inside the comparison would repeat the
    // hierarchy walk for every compare.
    std::vector<std::pair<std::string, RNL_NODE_P>> keyed;
    keyed.reserve(keepers.size());
    for (const RNL_NODE_P node : keepers)
        keyed.emplace_back(rtm_get_instance_based_string_for_node(node, slot_mgr, true), node);
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
        const int c = a.first.compare(b.first);
        if (c != 0) return c < 0;
        return a.second.get_id() < b.second.get_id();
    });
    // The vector is overwritten in place. Both vectors have the same length, so no keeper is
    // dropped or added.
    for (size_t i = 0; i < keyed.size(); ++i) keepers[i] = keyed[i].second;
}

void RTM_REPORT::get_nc_type_str_from_enum(RTM_CHAIN::TYPE type, std::string& out) const
{
    switch (type) {
        case RTM_CHAIN::NONE_TYPE:
            out = "None";
            return;
        case RTM_CHAIN::LACK_REG_TYPE:
            out = "Insufficient Registers";
            return;
        case RTM_CHAIN::SHORT_LONG_TYPE:
            out = "Short Path/Long Path";
            return;
        case RTM_CHAIN::RETIMING_DEPENDENCY_TYPE:
            out = "Retiming Dependency Loop";
            return;
        case RTM_CHAIN::RTL_LOOP_TYPE:
            out = "RTL Loop";
            return;
        case RTM_CHAIN::PATH_LIMIT_TYPE:
            out = "Path Limit";
            return;
        default:
            break;
    }
    MSG_INTERNAL_ERROR::report_varg("RTM", __FILE__, __LINE__, "I don't know NC type %d", static_cast<int>(type));
}

// Non-negative values are real domains and take their clock's name; -1, -2 and -4 are pseudo
// domains with fixed texts. Other negative values, -3 among them, end in the internal error.
void RTM_REPORT::get_user_string_for_domain(int domain, std::string& out)
{
    if (domain >= 0) {
        out = "Clock Domain '" + RTM_DOMAIN_MGR::get_clock_name(domain) + "'";
        return;
    }
    switch (domain) {
        case -1:
            out = "Top-level Output ports";
            return;
        case -2:
            out = "Top-level Input ports";
            return;
        case -4:
            out = "Unconstrained Clock Domains";
            return;
        default:
            break;
    }
    MSG_INTERNAL_ERROR::report_varg("RTM", __FILE__, __LINE__, "I don't know what domain %d is!", domain);
}

void RTM_REPORT::get_user_string_for_clock_transfer(int ct, std::string& out)
{
    if (ct < 0) l_internal_error("clock_transfer_index >= 0", __LINE__);
    // The index stands for a pair of clocks. Two equal clocks mean that the paths stay inside one
    // domain, so a single name is printed instead of a transfer.
    const std::pair<int, int> clocks = domain_mgr().get_clk_pair(static_cast<unsigned int>(ct));
    if (clocks.first == clocks.second)
        out = "Clock Domain " + RTM_DOMAIN_MGR::get_clock_name(clocks.first);
    else
        out = "Transfer from " + RTM_DOMAIN_MGR::get_clock_name(clocks.first, true) + " to " +
              RTM_DOMAIN_MGR::get_clock_name(clocks.second, false);
}

void RTM_REPORT::get_user_string_for_clock_transfer_or_clock_group(int ct, std::string& out)
{
    // The check comes first because the index is used below both for the group table and for the
    // clock pair, and it must mean the same transfer in both.
    assert_cts_are_finalized();
    if (ct < 0) l_internal_error("clock_transfer_index >= 0", __LINE__);
    const size_t t = static_cast<size_t>(ct);
    // Group number 0 means that the transfer is in no group, and the table may be shorter than the
    // index. With the table {0, 2}, index 1 gives "Related Clock Group #2", while indexes 0 and 5
    // go on to the clock pair text.
    if (t < m_related_clock_group.size() && m_related_clock_group[t] != 0) {
        out = "Related Clock Group #" + std::to_string(m_related_clock_group[t]);
        return;
    }
    const std::pair<int, int> clocks = domain_mgr().get_clk_pair(static_cast<unsigned int>(ct));
    if (clocks.first == clocks.second)
        out = "Clock Domain " + RTM_DOMAIN_MGR::get_clock_name(clocks.first, true);
    else
        out = "Transfer from " + RTM_DOMAIN_MGR::get_clock_name(clocks.first, true) + " to " +
              RTM_DOMAIN_MGR::get_clock_name(clocks.second, false);
}

// Tells from the limiting type and the direction of a VLAT_LIMIT edge whether the limit is an
// entry constraint. Other edge types and a null edge give false; a missing host node or a missing
// limit is an internal error.
bool RTM_REPORT::is_domain_entry_constraint(const RBF_EDGE* edge) const
{
    if (edge == nullptr || edge->get_type() != RBF_EDGE::VLAT_LIMIT) return false;
    const RTM_DUAL_GRAPH* dual_graph = m_flow_state->dual_graph();
    if (dual_graph == nullptr || !dual_graph->has_host_node())
        l_internal_error("m_host_node_id != RDG_INVALID_NODE_ID", __LINE__);
    // One end of the edge is read as the host node and the other as the limited node. Side 0 is an
    // edge leaving the host and looks up the forward limit; side 1 looks up the backward limit.
    const bool src_is_host = edge->get_src_node_id() == dual_graph->get_host_node_id();
    const unsigned int node = src_is_host ? edge->get_dst_node_id() : edge->get_src_node_id();
    const int side = src_is_host ? 0 : 1;
    const RTM_VLAT_INFO* vlat_info = m_flow_state->vlat_info();
    const RTM_VLAT_INFO_NODE* record = vlat_info != nullptr ? vlat_info->get_rtm_vlat_info_node(node) : nullptr;
    // The smallest non-negative limit of the side, and the first type that
    // has it; a side without any limit is a bad state.
    const VLAT_DIRECTION direction = side == 0 ? VLAT_FORWARD : VLAT_BACKWARD;
    // get_limiting_type is asked only after this check, so a negative limit never reaches the type
    // decision.
    if (record == nullptr || record->get_node_limit(direction) < 0)
        l_internal_error("Vlat node bad state - no type is limiting", __LINE__);
    const VLAT_TYPE type = record->get_limiting_type(direction);
    // Types 1 and 3 count as entry on side 1, the other types on side 0. For example, type 1 on an
    // edge from the host gives false and on an edge to the host gives true; type 2 gives the
    // opposite answers.
    const bool entry_side = side == 1;
    return (static_cast<int>(type) == 1 || static_cast<int>(type) == 3) ? entry_side : !entry_side;
}

namespace {

// A node at a routing element is no block keeper.
bool l_is_at_routing_element(const RTM_FLOW_STATE& state, RNL_NODE_P node)
{
    // The RNL netlist decides alone when it exists. The TDB netlist is asked only without it, and
    // then not for RTM nodes, which count as not being at a routing element. With neither netlist
    // the answer is false.
    if (const RNL_NETLIST* rnl = state.rnl_netlist()) return rnl->get_re_gid_for_node(node) != DEV_ILLEGAL_GLOBAL_ID;
    if (node.is_rtm()) return false;
    const TDB_NETLIST* tdb = state.tdb_netlist();
    return tdb != nullptr && tdb->get_re_gid_for_node(node.get_tdb_node()) != DEV_ILLEGAL_GLOBAL_ID;
}

const CDB_ATOM_NODE* l_atom(const RTM_FLOW_STATE& state, RNL_NODE_P node)
{
    // Without an RNL netlist there is no atom, so the DSP, RAM and boundary port tests below
    // answer false.
    const RNL_NETLIST* rnl = state.rnl_netlist();
    return rnl != nullptr ? rnl->get_atom_from_node(node) : nullptr;
}

}  // namespace

// A keeper belongs to a taps block when it is a register outside the routing elements and the
// pattern occurs anywhere in its hierarchy path. The cheap tests run first, so the path is built
// only for the remaining registers.
bool RTM_REPORT::is_kelshift_taps_keeper(RNL_NODE_P keeper) const
{
    if (!keeper.is_present()) l_internal_error("keeper", __LINE__);
    if (l_is_at_routing_element(*m_flow_state, keeper)) return false;
    if (!keeper.is_reg()) return false;
    // The slot manager is dereferenced in the next statement, so it has to exist once a register
    // gets this far.
    RTM_ASSERT(m_flow_state->drix_slot_mgr() != nullptr);
    const HDB_INSTANCE_NAME* iname = rtm_get_instance_name_for_node(keeper, *m_flow_state->drix_slot_mgr(), true);
    return l_hierarchy_path(iname).find(l_kelshift_taps_string) != std::string::npos;
}

// Returns the part of the path from the pattern up to the next "|". The result is empty when the
// pattern is missing or when no "|" follows it.
std::string RTM_REPORT::get_kelshift_taps_name(RNL_NODE_P node, const RTM_DRIX_SLOT_MGR& slot_mgr)
{
    if (!node.is_present()) l_internal_error("node", __LINE__);
    std::string name;
    get_name_prefix_with_pattern(l_kelshift_taps_string,
                                 l_hierarchy_path(rtm_get_instance_name_for_node(node, slot_mgr, true)), name);
    return name;
}

// Works like is_kelshift_taps_keeper but without the register test, so nodes of other kinds can
// match too. One pattern from the list is enough.
bool RTM_REPORT::is_lpm_deprecated_node(RNL_NODE_P node) const
{
    if (!node.is_present()) l_internal_error("node", __LINE__);
    if (l_is_at_routing_element(*m_flow_state, node)) return false;
    RTM_ASSERT(m_flow_state->drix_slot_mgr() != nullptr);
    const std::string path =
        l_hierarchy_path(rtm_get_instance_name_for_node(node, *m_flow_state->drix_slot_mgr(), true));
    for (const char* const* p = deprecated_lpm_strings; *p != nullptr; ++p)
        if (path.find(*p) != std::string::npos) return true;
    return false;
}

std::string RTM_REPORT::get_deprecated_lpm_name(RNL_NODE_P node, const RTM_DRIX_SLOT_MGR& slot_mgr)
{
    if (!node.is_present()) l_internal_error("node", __LINE__);
    const std::string path = l_hierarchy_path(rtm_get_instance_name_for_node(node, slot_mgr, true));
    std::string name;
    // The loop does not stop at a match, and a failed search leaves the name alone, so the last
    // matching pattern wins. For "a|lpm_mult:m|lpm_counter:c|q" the name is first "lpm_mult:m" and
    // ends as "lpm_counter:c".
    for (const char* const* p = deprecated_lpm_strings; *p != nullptr; ++p)
        get_name_prefix_with_pattern(*p, path, name);
    return name;
}

// Looks for an enclosing IP instance whose display name is exactly "FIFO". The walk goes from the
// parent to the root and passes over levels that are no IP or have no IP information.
bool RTM_REPORT::is_slowfifo_keeper(RNL_NODE_P node) const
{
    if (!node.is_present()) l_internal_error("node", __LINE__);
    if (l_is_at_routing_element(*m_flow_state, node)) return false;
    RTM_ASSERT(m_flow_state->drix_slot_mgr() != nullptr);
    const HDB_INSTANCE_NAME* iname = rtm_get_instance_name_for_node(node, *m_flow_state->drix_slot_mgr(), true);
    if (iname == nullptr) return false;
    // The walk starts at the parent, so the node's own instance is not tested.
    for (const HDB_INSTANCE_NAME* n = iname->get_parent(); n != nullptr; n = n->get_parent()) {
        if (!HDB_IP::is_iname_ip_instance(n, false)) continue;
        const HDB_IP_BASIC_INFO* info = HDB_IP::get_basic_ip_info(n, false);
        if (info == nullptr) continue;
        // The verbose messages come for each IP level visited up to the match. The first one
        // prints the path of the node's instance, not of the IP level.
        if (CFG::RTM_REPORT_VERBOSE.m_value) {
            RTM_DBG::msg("IP DETECTED: %s:", iname->get_short_hpath(0).c_str());
            RTM_DBG::msg("   Component Name = %s", info->get_component_name().c_str());
            RTM_DBG::msg("   Display Name = %s", info->get_display_name().c_str());
            RTM_DBG::msg("   Description = %s", info->get_description().c_str());
            RTM_DBG::msg("   Author = %s", info->get_author().c_str());
            RTM_DBG::msg("   Group = %s", info->get_group().c_str());
            RTM_DBG::msg("   Entity Name = %s", info->get_entity_name().c_str());
        }
        // An IP with another display name does not end the search, so a FIFO further out is still
        // found.
        if (info->get_display_name() == "FIFO") return true;
    }
    return false;
}

// Unlike the two name getters above, this returns the full path of the node and not just the level
// of the block.
std::string RTM_REPORT::get_slowfifo_name(RNL_NODE_P node, const RTM_DRIX_SLOT_MGR& slot_mgr)
{
    if (!node.is_present()) l_internal_error("node", __LINE__);
    return l_hierarchy_path(rtm_get_instance_name_for_node(node, slot_mgr, true));
}

// Cuts out the text from the first occurrence of the pattern up to the next "|". With the pattern
// "kelshift_taps:" and the path "top|kelshift_taps:t1|r", the start is 4 and the bar is at 20, so
// 16 characters give "kelshift_taps:t1". On false the name keeps its old value, which
// get_deprecated_lpm_name relies on.
bool RTM_REPORT::get_name_prefix_with_pattern(const char* pattern, const std::string& path, std::string& name)
{
    const size_t start = path.find(pattern);
    if (start == std::string::npos) return false;
    const size_t bar = path.find('|', start);
    if (bar == std::string::npos) return false;
    name = path.substr(start, bar - start);
    return true;
}

std::string RTM_REPORT::get_atom_name_from_keeper(RNL_NODE_P node, const RTM_DRIX_SLOT_MGR& slot_mgr)
{
    if (!node.is_present()) l_internal_error("node", __LINE__);
    const RNL_NETLIST* rnl = slot_mgr.rnl_netlist();
    const CDB_ATOM_NODE* atom = rnl != nullptr ? rnl->get_atom_from_node(node) : nullptr;
    // An empty string stands for a node without an atom or a slot manager without an RNL netlist.
    return atom != nullptr ? atom->get_string_hpath() : std::string();
}

bool RTM_REPORT::is_unregistered_dsp_node(RNL_NODE_P node) const
{
    if (!node.is_present()) l_internal_error("node", __LINE__);
    const CDB_ATOM_NODE* atom = l_atom(*m_flow_state, node);
    if (atom == nullptr || !CUT_DRIX_UTIL::is_dsp_not_sufficiently_registered(atom)) return false;
    const RTM_CONSTRAINT_GRAPH* graph = m_flow_state->constraint_graph();
    // A DSP atom that the constraint graph has relaxed is not reported. Without a graph nothing
    // can be relaxed, so the atom test alone decides.
    return graph == nullptr || !graph->atom_is_relaxed(atom);
}

bool RTM_REPORT::is_unregistered_ram_node(RNL_NODE_P node) const
{
    if (!node.is_present()) l_internal_error("node", __LINE__);
    const CDB_ATOM_NODE* atom = l_atom(*m_flow_state, node);
    if (atom == nullptr || !CUT_DRIX_UTIL::is_unregistered_ram_node(atom)) return false;
    const RTM_CONSTRAINT_GRAPH* graph = m_flow_state->constraint_graph();
    // The same rule as for DSP nodes: relaxed atoms are left out, and a missing graph counts as no
    // relaxation.
    return graph == nullptr || !graph->atom_is_relaxed(atom);
}

bool RTM_REPORT::is_boundary_port(RNL_NODE_P node) const
{
    if (!node.is_present()) l_internal_error("node", __LINE__);
    const CDB_ATOM_NODE* atom = l_atom(*m_flow_state, node);
    // A port is recognised by its I/O atom type, so a node without an atom is never a boundary
    // port.
    return atom != nullptr && atom->get_atom_type() == CDB_ATOM_IO_ENUM;
}
