/*
 * Answers queries about four recommendation kinds by resolving a small stored key (an edge key, an
 * atom, an output terminal or a path index) against the flow state at call time. The netlist,
 * graph or latency record behind a key must therefore still be in place when a query runs. Three
 * kinds build their report line by using the type's text as a format string for an object name,
 * and hand m_endpoint's domain and m_superct to the base class helpers. The broken long path kind
 * writes its own block of lines and reads clock transfers straight from the recorded constraint. A
 * failed check goes to l_error, which does not return.
 */
#include "rtm/recommendations/rtm_skyhop_recommendation_kinds.h"

#include <algorithm>

#include "host/cdb/cdb_atom.h"
#include "host/hdb/hdb.h"
#include "host/msg/msg.h"
#include "host/sta/sta.h"
#include "host/tdb/tdb_netlist.h"
#include "rtm/config/rtm_assert.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_file_init.h"
#include "rtm/config/rtm_format.h"
#include "rtm/config/rtm_misc.h"
#include "rtm/config/rtm_uniquify.h"
#include "rtm/constraint_graph/rtm_constraint_graph.h"
#include "rtm/constraint_graph/rtm_rbf_edge.h"
#include "rtm/dual_graph/rtm_domain_mgr.h"
#include "rtm/dual_graph/rtm_dual_graph.h"
#include "rtm/dual_graph/rtm_skip.h"
#include "rtm/flow/rtm_flow_state.h"
#include "rtm/netlist/rtm_drix_slot.h"
#include "rtm/netlist/rtm_netlist.h"
#include "rtm/recommendations/rtm_long_path_info.h"
#include "rtm/report/rtm_report.h"

RTM_FILE_INIT();

namespace {

using REC = RTM_RECOMMENDATION;

// Takes the text of the condition that should have held and the caller's line. Because it cannot
// return, callers go on without an else branch: l_ram_info dereferences its pointer straight after
// the check, and get_type_string can end on this call with no return value.
[[noreturn]] void l_error(const char* expression, int line)
{
    MSG_INTERNAL_ERROR::report(expression, "RTM", __FILE__, line);
}

// The type's recommendation text: these kinds exist only for what the
// exploration did, so the reason texts are never asked for.
std::string l_recommend_text(const REC& rec, REC::MESSAGE_CLASS mc)
{
    // Must come before the table read below: a type of -1 or of MAX_RECOMMENDATIONS would index
    // outside RECOMMEND_STR, whose usable indexes run from 0 to MAX_RECOMMENDATIONS - 1.
    if (!(rec.get_type() < REC::MAX_RECOMMENDATIONS && rec.get_type() >= 0))
        l_error("get_type() < MAX_RECOMMENDATIONS && get_type() >= 0", __LINE__);
    // The callers that pass their own mc straight through rely on this check, so asking them for
    // another message class stops here.
    if (mc != REC::RECOMMENDATION_MESSAGE) l_error("mc == RECOMMENDATION_MESSAGE", __LINE__);
    return REC::RECOMMEND_STR[rec.get_type()];
}

// Turns the flow state's pointer into a reference, so callers need no null test of their own.
// Nothing is copied.
const RTM_RAM_RW_LATENCY_INFO& l_ram_info(RTM_FLOW_STATE& fs)
{
    const RTM_RAM_RW_LATENCY_INFO* info = fs.ram_rw_latency_info();
    if (info == nullptr) l_error("ram_rw_latency_info", __LINE__);
    return *info;
}

// The same pointer-to-reference step for the netlist. Code that needs the pointer form, such as
// get_driver, takes the address of the result and so knows it is not null.
const RNL_NETLIST& l_netlist(RTM_FLOW_STATE& fs)
{
    const RNL_NETLIST* rnl = fs.rnl_netlist();
    if (rnl == nullptr) l_error("netlist", __LINE__);
    return *rnl;
}

// The tested pointer is the constraint graph, since the path record is reached through it. A run
// without a graph is reported under the name of the record.
const RTM_BROKEN_LONG_PATH_INFO& l_broken_long_paths(RTM_FLOW_STATE& fs)
{
    const RTM_CONSTRAINT_GRAPH* cg = fs.constraint_graph();
    if (cg == nullptr) l_error("m_broken_long_paths", __LINE__);
    return cg->get_broken_long_path_info();
}

// The keeper site of a dual-graph edge's slot.
RNL_NODE_P l_edge_keeper_site(RTM_FLOW_STATE& fs, unsigned int edge_id)
{
    // Follows edge id to edge, edge to slot id, slot id to slot, and slot to keeper site. The dual
    // graph and the slot manager must both exist before this is called, and the id is checked
    // before the edge is fetched with it.
    const RTM_DUAL_GRAPH& dg = *fs.dual_graph();
    if (!dg.is_valid_edge_id(edge_id)) l_error("is_valid_edge_id(edge_id)", __LINE__);
    const RTM_DRIX_SLOT_MGR& slots = *fs.drix_slot_mgr();
    return slots.get_slot_from_slot_id(dg.get_edge(edge_id).get_drix_slot_id()).get_keeper_site(slots);
}

// Clock ids are asked for by host node, so the netlist node is first mapped to its host. Without a
// host node or a clock utility the answer is an empty list, not an error, and callers must accept
// a node with no clocks.
std::vector<int> l_node_clocks(RTM_FLOW_STATE& fs, RNL_NODE_P node)
{
    const TDB_NODE* host = rtm_recommendation_host_node(node, fs.rnl_netlist());
    const STA_CLOCK_UTIL* util = tdc_get_clock_util();
    if (host == nullptr || util == nullptr) return {};
    return util->get_clock_ids(host);
}

// One false bit for each superct the domain manager knows. The size matters because callers then
// mark bits by superct index, so an index has to be below that count.
KTL_BOOL_VECTOR l_empty_superct_vector(RTM_FLOW_STATE& fs)
{
    KTL_BOOL_VECTOR out;
    out.resize(rtm_recommendation_domain_mgr(fs).get_num_superct(), false);
    return out;
}

// The short path of an instance name, else the fallback text.
std::string l_short_path(const HDB_INSTANCE_NAME* iname, const std::string& fallback)
{
    return iname != nullptr ? iname->get_short_hpath(0) : fallback;
}

}  // namespace

// --- RAM read/write latency -------------------------------------------------------------------

RTM_RAM_RW_LATENCY_RECOMMENDATION::RTM_RAM_RW_LATENCY_RECOMMENDATION(TYPE type,
                                                                     const RTM_RAM_RW_LATENCY_EDGE_KEY& key)
    : RTM_RECOMMENDATION(type),
      m_edge_key(key)
{
    // With the option off, merely constructing this kind is an internal error, so the option has
    // to be tested before one is made.
    if (!RTM_CFG::RTM_ENABLE_VERY_HACKY_SH_OF_SINGLE_CLOCK_RAMS.m_value)
        l_error("RTM_CFG::RTM_ENABLE_VERY_HACKY_SH_OF_SINGLE_CLOCK_RAMS", __LINE__);
}

// The two numeric arguments are only checked, never put in the text. They match what get_latency
// and get_might_need_more_latency return for this kind, and get_strings passes 0 and false for the
// same reason.
std::string RTM_RAM_RW_LATENCY_RECOMMENDATION::get_string(RTM_FLOW_STATE& /*fs*/, MESSAGE_CLASS mc, int latency,
                                                          bool might_need_more_latency)
{
    if (latency != 0) l_error("latency == 0", __LINE__);
    if (might_need_more_latency) l_error("!might_need_more_latency", __LINE__);
    return l_recommend_text(*this, mc);
}

std::vector<RNL_NODE_P> RTM_RAM_RW_LATENCY_RECOMMENDATION::get_rnl_nodes(RTM_FLOW_STATE& fs, ENDPOINT_INDEX /*e*/)
{
    const RTM_RAM_RW_LATENCY_INFO& info = l_ram_info(fs);
    const RNL_NETLIST& rnl = l_netlist(fs);
    // An id of -1 means the record has no such node. The empty handle is still placed in the
    // result, so the list has one element either way and callers must test the handle, not the
    // size.
    const int id = info.get_info_for_edge(m_edge_key).m_bridge_node_id;
    return {id == -1 ? RNL_NODE_P() : rnl.find_node(id)};
}

// Unlike get_rnl_nodes, this does not accept a missing bridge node, because the driver is found by
// stepping back from it.
RNL_NODE_P RTM_RAM_RW_LATENCY_RECOMMENDATION::get_driver(RTM_FLOW_STATE& fs) const
{
    const RTM_RAM_RW_LATENCY_INFO& info = l_ram_info(fs);
    const RNL_NETLIST* rnl = &l_netlist(fs);
    const int id = info.get_info_for_edge(m_edge_key).m_bridge_node_id;
    const RNL_NODE_P connect_node = id == -1 ? RNL_NODE_P() : rnl->find_node(id);
    // The order of the two tests matters: an empty handle is caught before its edges are counted.
    // The count must be exactly 1, which makes the first edge taken below both present and the
    // only choice.
    if (!connect_node.is_present() || connect_node.deprecated_synch_edges_size(rnl) != 1)
        l_error("connect_node->deprecated_synch_edges_size(netlist) == 1", __LINE__);
    return (*connect_node.begin_synch_edges(rnl)).get_src_node(rnl);
}

void RTM_RAM_RW_LATENCY_RECOMMENDATION::get_strings(std::vector<std::string>& out, RTM_FLOW_STATE& fs,
                                                    MESSAGE_CLASS mc)
{
    if (mc != RECOMMENDATION_MESSAGE) l_error("mc == RECOMMENDATION_MESSAGE", __LINE__);
    const RNL_NODE_P driver = get_driver(fs);
    const std::string name = driver.is_present() ? driver.get_string_name(fs.rnl_netlist()) : std::string();
    // The type's text is the format and the driver's name its one argument, so the table entry for
    // this type must suit a single string. An absent driver gives an empty name and the line is
    // still added.
    out.push_back(rtm_format(get_string(fs, RECOMMENDATION_MESSAGE, 0, false).c_str(), name.c_str()));
}

KTL_BOOL_VECTOR RTM_RAM_RW_LATENCY_RECOMMENDATION::get_relevant_supercts(RTM_FLOW_STATE& fs)
{
    // Both calls below receive this one vector. They differ in the node id and in the two flags,
    // which are swapped between the write side and the read side.
    KTL_BOOL_VECTOR out = l_empty_superct_vector(fs);
    const int domain = m_endpoint.get_domain();
    // Into the RAM at the write side, out of it at the read side.
    get_relevant_supercts_for_rdg_node_id(fs, m_edge_key.first, false, true, out, domain, m_superct);
    get_relevant_supercts_for_rdg_node_id(fs, m_edge_key.second, true, false, out, domain, m_superct);
    return out;
}

std::vector<int> RTM_RAM_RW_LATENCY_RECOMMENDATION::get_relevant_domains(RTM_FLOW_STATE& fs, ENDPOINT_INDEX /*e*/)
{
    // The clocks come from the driving register, not from the RAM nodes in the key. The endpoint's
    // domain and m_superct go along to the base helper that picks the relevant ones.
    return get_relevant_domains_from_domains(fs, l_node_clocks(fs, get_driver(fs)), m_endpoint.get_domain(),
                                             m_superct);
}

// The separator keeps different pairs apart: ids 1 and 23 add "1|23" and ids 12 and 3 add "12|3",
// where plain joining would give "123" for both.
std::string RTM_RAM_RW_LATENCY_RECOMMENDATION::hash(RTM_FLOW_STATE& fs)
{
    return RTM_RECOMMENDATION::hash(fs) + std::to_string(m_edge_key.first) + "|" + std::to_string(m_edge_key.second);
}

// --- Unregistered atom ------------------------------------------------------------------------

RTM_UNREGISTERED_ATOM_RECOMMENDATION::RTM_UNREGISTERED_ATOM_RECOMMENDATION(TYPE type, const CDB_ATOM_NODE* atom)
    : RTM_RECOMMENDATION(type),
      m_atom(atom)
{
    // Only these two types have a name in get_type_string, so refusing others here keeps a wrong
    // type from surfacing later, when the report is written.
    if (!(get_type() == UNREGISTERED_DSP || get_type() == UNREGISTERED_RAM))
        l_error("get_type() == UNREGISTERED_DSP || get_type() == UNREGISTERED_RAM", __LINE__);
}

std::string RTM_UNREGISTERED_ATOM_RECOMMENDATION::get_string(RTM_FLOW_STATE& /*fs*/, MESSAGE_CLASS mc,
                                                             int /*latency*/, bool /*might_need_more_latency*/)
{
    return l_recommend_text(*this, mc);
}

void RTM_UNREGISTERED_ATOM_RECOMMENDATION::get_strings(std::vector<std::string>& out, RTM_FLOW_STATE& fs,
                                                       MESSAGE_CLASS mc)
{
    if (m_atom == nullptr) l_error("m_atom", __LINE__);
    // The type name and the path are joined into one argument for the type's text. For an
    // UNREGISTERED_DSP atom with path "a|b" the object is "DSP block a|b".
    const std::string object = std::string(get_type_string()) + " " + m_atom->get_string_hpath();
    out.push_back(rtm_format(get_string(fs, mc, 0, false).c_str(), object.c_str()));
}

const char* RTM_UNREGISTERED_ATOM_RECOMMENDATION::get_type_string() const
{
    if (get_type() == UNREGISTERED_DSP) return "DSP block";
    if (get_type() == UNREGISTERED_RAM) return "RAM block";
    l_error("Unrecognized type for RTM_UNREGISTERED_ATOM_RECOMMENDATION", __LINE__);
}

KTL_BOOL_VECTOR RTM_UNREGISTERED_ATOM_RECOMMENDATION::get_relevant_supercts(RTM_FLOW_STATE& fs)
{
    KTL_BOOL_VECTOR out = l_empty_superct_vector(fs);
    // The whole set of nodes standing for the atom marks the same vector, whereas get_rnl_nodes
    // shows just one of them. An absent handle in the set is an error, not something to skip.
    for (RNL_NODE_P node : get_all_atom_rnl_nodes(fs, m_atom)) {
        if (!node.is_present()) l_error("rnl_node != nullptr", __LINE__);
        get_relevant_supercts_for_rnl_node(fs, node, out, m_endpoint.get_domain(), m_superct);
    }
    return out;
}

std::vector<int> RTM_UNREGISTERED_ATOM_RECOMMENDATION::get_relevant_domains(RTM_FLOW_STATE& fs, ENDPOINT_INDEX /*e*/)
{
    // The list is built from the atom's full node set. The -2 below is appended only when this
    // comes back empty, so it is a fallback and not an extra entry.
    std::vector<int> out =
        get_relevant_domains_for_rnl_nodes(fs, get_all_atom_rnl_nodes(fs, m_atom), m_endpoint.get_domain(), m_superct);
    // A block with no clocked node sits behind the top-level inputs.
    if (out.empty()) out.push_back(-2);
    return out;
}

std::vector<RNL_NODE_P> RTM_UNREGISTERED_ATOM_RECOMMENDATION::get_rnl_nodes(RTM_FLOW_STATE& fs, ENDPOINT_INDEX /*e*/)
{
    // A block may have several nodes, and one representative stands for it here. Code that needs
    // them all has to use get_all_atom_rnl_nodes, as the two methods above do.
    return {get_representative_rnl_node_for_atom(fs, m_atom)};
}

std::vector<const HDB_INSTANCE_NAME*> RTM_UNREGISTERED_ATOM_RECOMMENDATION::get_inames(RTM_FLOW_STATE& /*fs*/,
                                                                                       ENDPOINT_INDEX /*e*/)
{
    // The instance name is passed on as it comes, null included, while get_iname_based_strings
    // replaces a null with the atom's own path.
    return {m_atom->get_instance_name()};
}

std::vector<std::string> RTM_UNREGISTERED_ATOM_RECOMMENDATION::get_iname_based_strings(RTM_FLOW_STATE& /*fs*/,
                                                                                       ENDPOINT_INDEX /*e*/)
{
    return {l_short_path(m_atom->get_instance_name(), m_atom->get_string_hpath())};
}

std::string RTM_UNREGISTERED_ATOM_RECOMMENDATION::hash(RTM_FLOW_STATE& fs)
{
    // Uses the atom's id, not its address, so the key does not depend on where the atom sits in
    // memory.
    return RTM_RECOMMENDATION::hash(fs) + std::to_string(static_cast<unsigned int>(m_atom->get_id()));
}

// --- Broadcast signal -------------------------------------------------------------------------

RTM_BROADCAST_RECOMMENDATION::RTM_BROADCAST_RECOMMENDATION(CDB_ATOM_OTERM* broadcast_oterm)
    : RTM_RECOMMENDATION(RESTRUCTURE),
      m_broadcast_oterm(broadcast_oterm)
{
    // The type is fixed to RESTRUCTURE, so the option is the one thing to check. As with the RAM
    // latency kind, it must be on before an object is made.
    if (!RTM_CFG::RTM_ENABLE_SH_OF_BROADCAST_SIGNALS.m_value)
        l_error("RTM_CFG::RTM_ENABLE_SH_OF_BROADCAST_SIGNALS", __LINE__);
}

// Looks the terminal up in whichever netlist lies behind the unified one. The TDB netlist is tried
// only when there is no RTM netlist: if an RTM netlist exists but does not know the terminal,
// there is no second attempt. Each failing case leaves the handle empty and ends in the one check
// below, so callers can use the result without testing it.
RNL_NODE_P RTM_BROADCAST_RECOMMENDATION::get_node(RTM_FLOW_STATE& fs) const
{
    const RNL_NETLIST* rnl = fs.rnl_netlist();
    RNL_NODE_P node;
    if (rnl != nullptr && m_broadcast_oterm != nullptr) {
        if (const RTM_NETLIST* rtm = rnl->get_rtm_netlist())
            node = RNL_NODE_P(rtm->get_rtm_node_from_oterm(m_broadcast_oterm));
        else if (const TDB_NETLIST* tdb = rnl->get_tdb_netlist())
            node = RNL_NODE_P(tdb->get_tdb_node_from_oterm(m_broadcast_oterm));
    }
    if (!node.is_present()) l_error("oterm_rnl", __LINE__);
    return node;
}

std::string RTM_BROADCAST_RECOMMENDATION::get_string(RTM_FLOW_STATE& /*fs*/, MESSAGE_CLASS mc, int /*latency*/,
                                                     bool /*might_need_more_latency*/)
{
    return l_recommend_text(*this, mc);
}

void RTM_BROADCAST_RECOMMENDATION::get_strings(std::vector<std::string>& out, RTM_FLOW_STATE& fs, MESSAGE_CLASS mc)
{
    if (m_broadcast_oterm == nullptr) l_error("m_broadcast_oterm", __LINE__);
    // The name comes from the netlist node, not from the terminal's own path, which serves only as
    // the fallback in get_iname_based_strings.
    const std::string object = "High-Fanout Signal " + get_node(fs).get_string_name(fs.rnl_netlist());
    out.push_back(rtm_format(get_string(fs, mc, 0, false).c_str(), object.c_str()));
}

KTL_BOOL_VECTOR RTM_BROADCAST_RECOMMENDATION::get_relevant_supercts(RTM_FLOW_STATE& fs)
{
    const RNL_NODE_P node = get_node(fs);
    KTL_BOOL_VECTOR out = l_empty_superct_vector(fs);
    get_relevant_supercts_for_rnl_node(fs, node, out, m_endpoint.get_domain(), m_superct);
    return out;
}

std::vector<int> RTM_BROADCAST_RECOMMENDATION::get_relevant_domains(RTM_FLOW_STATE& fs, ENDPOINT_INDEX /*e*/)
{
    // The clocks of the signal's own node are the starting set. When that node has none, the
    // helper is given an empty list, and no -2 is added here as it is for unregistered atoms.
    return get_relevant_domains_from_domains(fs, l_node_clocks(fs, get_node(fs)), m_endpoint.get_domain(),
                                             m_superct);
}

std::vector<RNL_NODE_P> RTM_BROADCAST_RECOMMENDATION::get_rnl_nodes(RTM_FLOW_STATE& fs, ENDPOINT_INDEX /*e*/)
{
    return {get_node(fs)};
}

std::vector<const HDB_INSTANCE_NAME*> RTM_BROADCAST_RECOMMENDATION::get_inames(RTM_FLOW_STATE& /*fs*/,
                                                                               ENDPOINT_INDEX /*e*/)
{
    return {m_broadcast_oterm->get_instance_name()};
}

std::vector<std::string> RTM_BROADCAST_RECOMMENDATION::get_iname_based_strings(RTM_FLOW_STATE& /*fs*/,
                                                                               ENDPOINT_INDEX /*e*/)
{
    // The fallback path is built on each call, even when the instance name is present and its
    // short path is used.
    return {l_short_path(m_broadcast_oterm->get_instance_name(), m_broadcast_oterm->get_string_hpath())};
}

std::string RTM_BROADCAST_RECOMMENDATION::hash(RTM_FLOW_STATE& fs)
{
    // The terminal is identified by its owning atom together with its port usage and index, since
    // one atom can have several outputs. Atom 12, usage 3 and index 4 add "12|3|4" to the base
    // text.
    const unsigned int atom_id = static_cast<unsigned int>(m_broadcast_oterm->get_my_node()->get_id());
    return RTM_RECOMMENDATION::hash(fs) + std::to_string(atom_id) + "|" +
           std::to_string(m_broadcast_oterm->get_any_usage_as()) + "|" + std::to_string(m_broadcast_oterm->get_index());
}

// --- Broken long path -------------------------------------------------------------------------

std::string RTM_BROKEN_LONG_PATH_RECOMMENDATION::get_string(RTM_FLOW_STATE& /*fs*/, MESSAGE_CLASS mc,
                                                            int /*latency*/, bool /*might_need_more_latency*/)
{
    return l_recommend_text(*this, mc);
}

// The message class is ignored and get_string is not called: the lines are composed here. Their
// order is fixed as slot, drivers, receivers, timing path, then critical chain, and all are
// appended to whatever out already holds.
void RTM_BROKEN_LONG_PATH_RECOMMENDATION::get_strings(std::vector<std::string>& out, RTM_FLOW_STATE& fs,
                                                      MESSAGE_CLASS /*mc*/)
{
    const RTM_BROKEN_LONG_PATH& path = l_broken_long_paths(fs).get_path_by_index(m_path_index);
    // The report names a single slot, so exactly one added register is required. The entry is a
    // dual-graph edge id, which is why it goes through l_edge_keeper_site to get a name.
    if (path.get_added_registers().size() != 1) l_error("path.get_added_registers().size() == 1", __LINE__);
    const RNL_NODE_P keeper = l_edge_keeper_site(fs, path.get_added_registers().front());
    if (!keeper.is_present()) l_error("rnl_node", __LINE__);
    const RNL_NETLIST* rnl = fs.rnl_netlist();
    const RTM_DRIX_SLOT_MGR& slots = *fs.drix_slot_mgr();
    const RTM_SKIP* skip = fs.skip();
    // A run may have no skip object, and in that case no edge is skipped. The pointer is captured
    // by value, so the function does not depend on the local variable.
    const RTM_TRANSFER_SKIP skip_edge = [skip](RNL_EDGE_P e) {
        return skip != nullptr && skip->should_skip_edge_for_traversal(e);
    };

    out.push_back(rtm_format("Added a Pipeline Register in the Slot %s", keeper.get_string_name(rnl).c_str()));
    // Drivers, then receivers, each end point once.
    for (const bool forward : {false, true}) {
        out.push_back(forward ? "   To:" : "   From:");
        std::vector<RNL_NODE_P> ends = rtm_get_original_transfers(keeper, forward, slots, skip_edge);
        // The order this leaves does not matter, because the sort that follows replaces it. Ends
        // with ids 7, 3 and 7 are printed as 3, then 7.
        rtm_uniquify(ends);
        // In node-id order: the handles' own order is by record address.
        std::sort(ends.begin(), ends.end(), [](RNL_NODE_P a, RNL_NODE_P b) { return a.get_id() < b.get_id(); });
        for (RNL_NODE_P end : ends)
            out.push_back("       " + rtm_get_instance_based_string_for_node(end, slots, false));
    }
    out.push_back(rtm_format(" Register Was Added to Pipeline the Following Critical Timing Path (rbf edge id %d):",
                             path.get_edge()->get_debug_id()));
    for (const RTM_NC_PATH_ENTRY& entry : path.get_path()) {
        const RNL_NODE_P node = entry.get_rnl_node();
        // A path entry without a node still gets a line, holding just the indent, so the printed
        // path has as many lines as the record has entries.
        out.push_back("  " + (node.is_present() ? node.get_string_name(rnl) : std::string()));
    }
    std::string chain_name;
    // The chain's name comes back through the second argument, so the string has to be declared
    // before the call and read after it.
    fs.report()->get_nc_type_str_from_enum(path.get_chain_type(), chain_name);
    out.push_back(rtm_format(" Timing Path Was Pipelined Because it Appeared in the Following Critical Chain (%s):",
                             chain_name.c_str()));
    // Empty rows of the recorded chain text are dropped and the others indented by two blanks to
    // sit under the heading.
    for (const std::string& row : path.get_chain_text())
        if (!row.empty()) out.push_back("  " + row);
}

KTL_BOOL_VECTOR RTM_BROKEN_LONG_PATH_RECOMMENDATION::get_relevant_supercts(RTM_FLOW_STATE& fs)
{
    const RBF_EDGE* edge = l_broken_long_paths(fs).get_path_by_index(m_path_index).get_edge();
    // A constraint that covers all clock transfers has no single superct to mark. This has to be
    // ruled out first, because the value is used below as a bit index.
    if (edge->is_all_clock_transfers()) l_error("superct != RBF_EDGE::ALL_CLOCK_TRANSFERS", __LINE__);
    KTL_BOOL_VECTOR out = l_empty_superct_vector(fs);
    // Exactly one bit is set, straight from the constraint. Neither m_endpoint nor m_superct
    // narrows the result.
    out.set(edge->get_super_ct());
    return out;
}

std::vector<int> RTM_BROKEN_LONG_PATH_RECOMMENDATION::get_relevant_domains(RTM_FLOW_STATE& fs, ENDPOINT_INDEX /*e*/)
{
    const RBF_EDGE* edge = l_broken_long_paths(fs).get_path_by_index(m_path_index).get_edge();
    const RTM_DOMAIN_MGR& domains = rtm_recommendation_domain_mgr(fs);
    const RTM_CONSTRAINT_GRAPH& cg = *fs.constraint_graph();
    std::vector<int> out;
    // Keeps the list free of duplicates and in order of first appearance. If the pairs found are
    // (0, 1) and then (1, 2), the result is 0, 1, 2.
    const auto add = [&out](int clock) {
        if (std::find(out.begin(), out.end(), clock) == out.end()) out.push_back(clock);
    };
    for (const unsigned int node : {edge->get_src_node_id(), edge->get_dst_node_id()}) {
        const KTL_BOOL_VECTOR& cts = cg.get_relevant_cts(node);
        // The position in the bit vector is itself the transfer's id, so the same ct that tests
        // the bit also looks up its pair of clocks.
        for (unsigned int ct = 0; ct < cts.size(); ++ct) {
            if (!cts[ct]) continue;
            const std::pair<int, int> pair = domains.get_domain_pair(ct);
            add(pair.first);
            add(pair.second);
        }
    }
    return out;
}

std::vector<RNL_NODE_P> RTM_BROKEN_LONG_PATH_RECOMMENDATION::get_rnl_nodes(RTM_FLOW_STATE& fs, ENDPOINT_INDEX /*e*/)
{
    const RBF_EDGE* edge = l_broken_long_paths(fs).get_path_by_index(m_path_index).get_edge();
    // Both edges are needed, since the result has one keeper site for each. Testing for the
    // invalid id here tells a constraint that lacks an edge from an id the dual graph rejects,
    // which l_edge_keeper_site reports.
    if (edge->get_edge1() == RDG_INVALID_EDGE_ID) l_error("edge_id1 != RDG_INVALID_EDGE_ID", __LINE__);
    if (edge->get_edge2() == RDG_INVALID_EDGE_ID) l_error("edge_id2 != RDG_INVALID_EDGE_ID", __LINE__);
    return {l_edge_keeper_site(fs, edge->get_edge1()), l_edge_keeper_site(fs, edge->get_edge2())};
}

std::string RTM_BROKEN_LONG_PATH_RECOMMENDATION::hash(RTM_FLOW_STATE& fs)
{
    // The index has meaning only within the constraint graph's path record, so keys compare
    // properly only between recommendations that refer to the same record.
    return RTM_RECOMMENDATION::hash(fs) + std::to_string(m_path_index);
}
