/*
 * Holds what recommendations share: the message texts, the mapping from don't-touch reasons to
 * recommendation types, and the queries that tie the nodes of a recommendation to clock transfers,
 * domains and instance names. The base operations build names, strings and diagnostics from the
 * virtual get_rnl_nodes. The relevance queries reach the constraint graph, the dual graph and the
 * domain manager through the flow state, so a timing analysis has to exist before they run. The
 * class-wide tables are filled during static initialisation. The free functions at the end search
 * the netlist from a node to its transfer end points and resolve host nodes and bus names.
 */
#include "rtm/recommendations/rtm_recommendation.h"

#include <algorithm>
#include <cstdio>

#include "host/cdb/cdb_atom.h"
#include "host/hdb/hdb.h"
#include "host/msg/msg.h"
#include "host/tdb/tdb_netlist.h"
#include "rtm/config/rtm_assert.h"
#include "rtm/config/rtm_dbg.h"
#include "rtm/config/rtm_file_init.h"
#include "rtm/config/rtm_ksf.h"
#include "rtm/config/rtm_misc.h"
#include "rtm/constraint_graph/rtm_constraint_graph.h"
#include "rtm/dual_graph/rtm_domain_mgr.h"
#include "rtm/dual_graph/rtm_dual_graph.h"
#include "rtm/flow/rtm_flow_state.h"
#include "host/sta/sta.h"
#include "rtm/timing/rtm_timing_analysis_iterator.h"
#include "rtm/netlist/rtm_drix_slot.h"
#include "rtm/netlist/rtm_netlist.h"

RTM_FILE_INIT();

namespace {

// Being noreturn lets get_type_text end without a return value and lets callers use a pointer
// right after its null check. The line is passed in so that the report points at the failed check
// and not at this helper.
[[noreturn]] void l_error(const char* expression, int line)
{
    MSG_INTERNAL_ERROR::report(expression, "RTM", __FILE__, line);
}

const char* const l_top_input = "Top-level Input ports";
const char* const l_top_output = "Top-level Output ports";
const char* const l_top_bidir = "Top-level Bidir ports";

// The port text of a top-level I/O name, else null.
const char* l_port_text(const HDB_INSTANCE_NAME* iname)
{
    // The flags are tested in this order and the first hit wins, so a name with both the input and
    // the output flag gets the input text. The name must not be null. A null result tells the
    // endpoint functions to go on with the hierarchy.
    if (iname->test_port_flag(HDB_INSTANCE_NAME::PORT_FLAG_INPUT)) return l_top_input;
    if (iname->test_port_flag(HDB_INSTANCE_NAME::PORT_FLAG_OUTPUT)) return l_top_output;
    if (iname->test_port_flag(HDB_INSTANCE_NAME::PORT_FLAG_BIDIR)) return l_top_bidir;
    return nullptr;
}

// Whether `clock` passes the super-clock-transfer and domain filters.
bool l_clock_is_relevant(const RTM_DOMAIN_MGR& domains, int clock, int domain, int superct)
{
    // Several clock transfers can share one super clock transfer, so the scan goes on until one of
    // them has the clock on either side. With transfers 0 and 3 in super transfer 1 and clock
    // pairs (2,2) and (2,5), clock 5 passes for superct 1 through transfer 3. RTM_UNSET skips this
    // filter.
    if (superct != RTM_UNSET) {
        bool found = false;
        for (unsigned int ct = 0; ct < domains.get_num_ct() && !found; ++ct) {
            if (static_cast<int>(domains.find_super_ct_index(ct)) != superct) continue;
            const std::pair<int, int> pair = domains.get_clk_pair(ct);
            found = pair.first == clock || pair.second == clock;
        }
        if (!found) return false;
    }
    // Both filters have to pass; an unset domain accepts whatever clock came through the first
    // one.
    return domain == RTM_UNSET || domain == clock;
}

bool l_ignored_edge(RNL_EDGE_P edge, const RTM_TRANSFER_SKIP& skip)
{
    // The order matters: flags are read from a present edge only, and the caller's filter comes
    // last, so it sees neither absent edges nor cut or SCC ones. An unset filter ignores nothing
    // more.
    if (!edge.is_present()) return true;
    if ((edge.get_flags() & (TDB_EDGE_FLAG_CUT | TDB_EDGE_FLAG_SCC)) != 0) return true;
    return skip && skip(edge);
}

// Depth-first search over an explicit stack; `is_end` decides end points.
// Each frame walks its node's edges in list order, so the visiting order,
// the marks and the result order are those of the recursive walk.
template <class IS_END>
std::vector<RNL_NODE_P> l_get_transfers(RNL_NODE_P start, bool forward, const RTM_DRIX_SLOT_MGR& slots,
                                        const RTM_TRANSFER_SKIP& skip, IS_END is_end)
{
    const RNL_NETLIST* rnl = slots.rnl_netlist();
    std::vector<RNL_NODE_P> result;
    if (!start.is_present()) return result;
    std::vector<char> visited;
    // The highest id is not known in advance, so the table grows when a larger one turns up: id 10
    // on an empty table makes 11 entries, id 11 then makes 22. False means that the node was
    // entered before, which is what ends the search on loops.
    auto mark = [&visited](RNL_NODE_P node) {
        const size_t id = static_cast<size_t>(node.get_debug_id());
        if (id >= visited.size()) visited.resize(std::max(id + 1, visited.size() * 2), 0);
        if (visited[id] != 0) return false;
        visited[id] = 1;
        return true;
    };
    struct FRAME
    {
        // A frame holds the place reached in one node's edge list, so the walk can resume there
        // once the nodes below are done.
        RNL_EDGE_ITER m_it;
        RNL_EDGE_ITER m_end;
    };
    std::vector<FRAME> stack;
    auto enter = [&](RNL_NODE_P node) {
        // A second arrival at a node pushes no frame, so the stack never gets deeper than the
        // number of nodes.
        if (!mark(node)) return;
        const RNL_EDGE_RANGE range = forward ? node.fanouts(rnl) : node.synch_edges(rnl);
        stack.push_back(FRAME{range.first, range.second});
    };
    enter(start);
    while (!stack.empty()) {
        FRAME& frame = stack.back();
        if (frame.m_it == frame.m_end) {
            stack.pop_back();
            continue;
        }
        const RNL_EDGE_P edge = *frame.m_it;
        // Advanced before the descent: entering a node may move the frames in memory, and on
        // return the walk must find the next edge here, not the one just taken.
        ++frame.m_it;
        if (l_ignored_edge(edge, skip)) continue;
        const RNL_NODE_P next = forward ? edge.get_dst_node(rnl) : edge.get_src_node(rnl);
        if (!next.is_present()) continue;
        // End points are collected but neither marked nor entered, so one reached over two edges
        // appears twice in the result, and nothing beyond it is searched through it. The start is
        // not tested on entry; it can show up in the result only if a path leads back to it.
        if (is_end(next, rnl))
            result.push_back(next);
        else
            enter(next);  // may reallocate: `frame` is not used after this
    }
    return result;
}

}  // namespace

// --- Texts ------------------------------------------------------------------------------------

const char* const RTM_RECOMMENDATION::RECOMMEND_STR[MAX_RECOMMENDATIONS] = {
    "Removed user don't-touch assignments from %s",
    "Set Netlist Optimization setting 'Always Allow' for %s to allow retiming",
    "Removed user preserve assignments from %s",
    "Registered %s prior to driving a clock signal",
    "Removed SDC exceptions (such as false-path or multicycle) from %s",
    "Removed asynchronous clears on %s",
    "Added %sin %s",
    "At write port of RAM, added %sin %s",
    "At write port of RAM, removed %sin %s",
    "Moved %sforward across RAM read port in %s",
    "Moved %sbackward across RAM read port in %s",
    "Removed general don't-touch assignments from %s",
    "Port %s is a virtual I/O pin, and cannot be retimed",
    "Registered %s prior to driving another clock domain",
    "Signal %s is a Partition boundary, and cannot be retimed",
    "Latch %s is a latch, and cannot be retimed",
    "Registered %s prior to driving an asynchronous signal",
    "Registered %s is an block modified by an ECO, and cannot be retimed",
    "Registered %s is driven by a locally generated clock, and cannot be retimed",
    "Registered %s either drives or is driven by a register with a locally routed clock, and cannot be retimed",
    "Registered %s is driven by an inverted clock, and cannot be retimed",
    "Node %s is driven by a clock on an input other than the clock pin",
    "Registered %s belongs to a cross-clock transfer, and cannot be retimed",
    "Registered %s belongs to multiple clock transfers, and cannot be retimed",
    "Registered %s is in a block that cannot be retimed",
    "Removed dual-clock ram retiming restrictions from %s",
    "Register/port %s is a clock source and cannot be retimed",
    "Registered %s has paths with multiple requirements, and cannot be retimed",
    "Logic cluster %s has multiple timing requirements, and cannot be retimed",
    "Logic cluster %s has paths that feed clocks or clears or clock networks",
    "Logic cluster %s belongs to a cross-clock transfer, and cannot be retimed",
    "Logic cluster %s belongs to multiple clock tranfers, and cannot be retimed",
    "Signal %s is part of combination loop, and cannot be retimed",
    "Register %s directly drives I/O, and cannot be retimed",
    "Port %s is an I/O pin, and cannot be retimed",
    "Register %s has either no inputs or output, and retiming for such nodes has been disabled",
    "Node %s is in a region driven by multiple independent clock domains",
    "Register %s is part of a synchronization chain, and cannot be retimed",
    "Register %s is part of a timing assignment, and cannot be retimed",
    "Register %s has assignment ALLOW_REGISTER_RETIMING=OFF, and cannot be retimed",
    "Register %s is constrained by the physical architecture, and cannot be retimed",
    "Allowed retiming forward across RAM read port only in %s",
    "Allowed retiming forward across RAM write port only in %s",
    "Restructured %s",
    "Fully registered %s",
    "Fully registered %s",
    "Changed power-up state for %s to \"DON'T CARE\"",
    "Block type does not support automatic retiming, manual moving of latency is required %s",
    "Pipelined %s",
    "Register %s is part of a preserved Partition, and cannot be retimed",
    "Register %s drives global routing resources, and cannot be retimed",
    "Register %s belongs to a net using global routing resources, and cannot be retimed",
    "Allowed registers in synchronization region before %s",
    "Node %s is surrounded by non-retimable nodes",
    "Node %s is a logic_module",
    "Node %s is part of lacework synthesis",
    "Node %s is a duplicate register",
    "Removed aclear from %s as requested by user",
    "Converted aclear for %s as requested by user",
    "Removed user dont touch directive from %s as requested by user",
    "Removed preserve directive from %s as requested by user",
    "Node %s has assignment TESSO_RETIMER_SKYHOP_ON_HIERARCHY=OFF, and cannot be retimed",
};

// Both text tables are indexed by TYPE, so a new type needs its entry at the same position in
// each; an entry forgotten at the end would leave a null pointer without a compile error. The
// texts here are finished, whereas those of RECOMMEND_STR are formats with a %s for the name.
// Where a format has "%sin", the first argument must be empty or bring its own trailing space.
const char* const RTM_RECOMMENDATION::REASON_STR[MAX_RECOMMENDATIONS] = {
    "Node has user don't-touch assignments",
    "Node is a primitive",
    "Node has user preserve assignments",
    "Node drives a clock port on another block",
    "Node has an SDC exception (such as false-path or multicycle)",
    "Node uses an asynchronous clear port",
    "Add additional pipeline stages",
    "At write port of RAM, add additional pipeline stages",
    "At write port of RAM, remove additional pipeline stages",
    "Move additional pipeline stages forward across RAM read",
    "Move additional pipeline stages backward across RAM read",
    "Node has general don't-touch assignments",
    "Node is a virtual I/O pin",
    "Node drives another clock domain",
    "Node is a partition boundary",
    "Node is a latch",
    "Node drives an asynchronous signal, such as an asynchronous clear.\n  Isolate asynchronous function from "
    "synchronous "
    "function using\n  register duplication",
    "Node is an block modified by an ECO operation",
    "Node is driven by a locally routed clock, and cannot be retimed",
    "Node either drives or is driven by a register with a locally routed clock, and cannot be retimed",
    "Node is driven by an inverted clock",
    "Node is driven by a clock on an input other than the clock pin",
    "Node is a path end-point that belongs to a cross-clock transfer",
    "Node is a path end-point that belongs to multiple clock transfers",
    "Node is in a block that cannot be retimed.\n  Manually adjust your RTL design to add additional registers or "
    "re-position registers along the path to balance slack.",
    "Node is in a dual-clock RAM that cannot be retimed",
    "Node is a clock source and cannot be retimed",
    "Node is a path end-point with two or more different timing requirements",
    "Logic cluster has paths with two or more different timing requirements",
    "Logic cluster has paths that feed clock or clear or clock networks",
    "Logic cluster has paths that belong to a cross-clock transfer",
    "Logic cluster has paths that belong to multiple clock transfers",
    "Signal is part of combination loop, and cannot be retimed",
    "Register directly drives I/O, and cannot be retimed",
    "Port is an I/O pin, and cannot be retimed",
    "Register has either no inputs or output, and retiming for such nodes has been disabled",
    "Node is in a region driven by multiple independent clock domains",
    "Register is part of a synchronization chain, and cannot be retimed",
    "Register is part of a timing assignment, and cannot be retimed",
    "Register has assignment ALLOW_REGISTER_RETIMING=OFF, and cannot be retimed",
    "Register is constrained by the physical architecture, and cannot be retimed",
    "This should never happen",
    "This should never happen",
    "This should never happen",
    "This should never happen",
    "This should never happen",
    "This should never happen",
    "Node is in a RAM or DSP block that cannot be retimed.\n  Allow more RAM and DSP retiming by turning on global "
    "assignments ALLOW_RAM_RETIMING and ALLOW_DSP_RETIMING.\n  Otherwise manually adjust your RTL design to add "
    "additional registers or re-position registers along the path to balance slack",
    "This should never happen",
    "Node is in a preserved partition",
    "Node drives global routing resources, and cannot be retimed",
    "Node belongs to a net using global routing resources, and cannot be retimed",
    "Node is a synchronizer",
    "Node is surrounded by non-retimable nodes",
    "Node is a logic_module",
    "Node is part of lacework synthesis",
    "Node is a duplicate register",
    "Node uses an asynchronous clear port (not removed or converted as requested by user)",
    "Node uses an asynchronous clear port (not removed or converted as requested by user)",
    "Node has user don't-touch assignments (not removed as requested by user)",
    "Node has user preserve assignments (not removed as requested by user)",
    "Node has assignment TESSO_RETIMER_SKYHOP_ON_HIERARCHY=OFF, and cannot be retimed",
};

// --- Class statics ----------------------------------------------------------------------------

KTL_BOOL_VECTOR RTM_RECOMMENDATION::s_tesso_pipelining_recommendations;
// These tables are empty until the initializer object further down has been built. The order of
// static initialisation across source files is not fixed, so static objects elsewhere must not
// read them from their constructors.
KTL_BOOL_VECTOR RTM_RECOMMENDATION::s_tesso_optimization_recommendations;
KTL_HASH_LITE<int, RTM_RECOMMENDATION::TYPE> RTM_RECOMMENDATION::s_dt_reason_type_to_recommendation_type;

RTM_RECOMMENDATION::STATIC_INITIALIZER::STATIC_INITIALIZER()
{
    // Sized before bits are set, with one entry per type; MAX_RECOMMENDATIONS itself lies outside
    // the range.
    s_tesso_pipelining_recommendations.resize(MAX_RECOMMENDATIONS, false);
    s_tesso_optimization_recommendations.resize(MAX_RECOMMENDATIONS, false);
    // The pipelining and optimization sets do not overlap, and a type named in neither list, such
    // as LATCH, stays false in both.
    for (TYPE t : {ADD_PIPELINE_STAGES, POWER_UP_DONT_CARE, SYNCHRONIZER_REGION})
        s_tesso_pipelining_recommendations.set(t);
    for (TYPE t : {RAM_WRITE_ADD_STAGES, RAM_WRITE_REMOVE_STAGES, RAM_READ_MOVE_FORWARD, RAM_READ_MOVE_BACKWARD,
                   RAM_READ_FORWARD_ONLY, RAM_WRITE_FORWARD_ONLY, RESTRUCTURE, UNREGISTERED_DSP, UNREGISTERED_RAM,
                   MOVE_LATENCY, PIPELINE_PATH})
        s_tesso_optimization_recommendations.set(t);
    // A reason value may stand in one row only, since a later row would overwrite the earlier
    // entry. Values in no row, such as 41, take the unknown branch of rec_type_from_dt.
    static const struct
    {
        TYPE m_type;
        std::initializer_list<int> m_reasons;
    } s_map[] = {
        {DRIVES_CLOCK, {6}},
        {SDC_EXCEPTION, {40}},
        {GENERAL_DONT_TOUCH, {3}},
        {VIRTUAL_PIN, {4}},
        {DRIVES_OTHER_CLOCK_DOMAIN, {7}},
        {PARTITION_BOUNDARY, {8, 9, 10, 11}},
        {LATCH, {12, 22}},
        {DRIVES_ASYNCH_SIGNAL, {13}},
        {ECO_MODIFIED, {14}},
        {LOCAL_CLOCK, {36}},
        {LOCAL_CLOCK_NEIGHBOUR, {37}},
        {INVERTED_CLOCK, {38}},
        {CLOCK_ON_DATA_INPUT, {39}},
        {CROSS_CLOCK_TRANSFER, {29}},
        {MULTIPLE_CLOCK_TRANSFERS, {31}},
        {NON_RETIMABLE_BLOCK, {18, 21, 46}},
        {DUAL_CLOCK_RAM, {19}},
        {CLOCK_SOURCE, {24}},
        {MULTIPLE_REQUIREMENTS, {25, 26}},
        {COMBINATIONAL_LOOP, {0, 45}},
        {DRIVES_IO, {5}},
        {IO_PIN, {23}},
        {NO_INPUTS_OR_OUTPUT, {34}},
        {MULTIPLE_CLOCK_DOMAINS, {35}},
        {SYNCHRONIZER_CHAIN, {15}},
        {TIMING_ASSIGNMENT, {16}},
        {RETIMING_OFF, {17}},
        {MOVE_LATENCY, {20, 54}},
        {PRESERVED_PARTITION, {47, 48}},
        {DRIVES_GLOBAL_ROUTING, {49}},
        {GLOBAL_ROUTING_NET, {50}},
        {SURROUNDED_BY_NON_RETIMABLE, {51, 52}},
        {LOGIC_MODULE, {53}},
        {LACEWORK_SYNTHESIS, {56}},
        {DUPLICATE_REGISTER, {57}},
        {SKYHOP_ON_HIERARCHY_OFF, {58}},
        {MAX_RECOMMENDATIONS, {27, 28, 30, 32, 33, 42, 43, 44, 55}},
    };
    // The last row stores MAX_RECOMMENDATIONS for reasons that are known but have no
    // recommendation of their own: looking up 27 returns it quietly, while an unlisted value goes
    // through the assertion first.
    for (const auto& entry : s_map)
        for (int reason : entry.m_reasons) s_dt_reason_type_to_recommendation_type[reason] = entry.m_type;
}

// Has to stay below the three containers: objects of one source file are built in the order of
// their definitions, and the constructor fills containers that must exist by then.
static RTM_RECOMMENDATION::STATIC_INITIALIZER s_rtm_recommendation_static_initializer;

// --- Endpoints --------------------------------------------------------------------------------

std::string RTM_ENDPOINT::get_entity_string() const
{
    if (!is_entity_set()) l_error("is_entity_set()", __LINE__);
    // Comes before the port test, so a name without a parent stops here even if it carries a port
    // flag.
    if (m_entity_iname == nullptr || m_entity_iname->get_parent() == nullptr)
        l_error("m_entity_iname && m_entity_iname->get_parent()", __LINE__);
    // A top-level port is described by its fixed text, so it needs no source component and never
    // reaches the checks below.
    if (const char* text = l_port_text(m_entity_iname)) return text;
    const HDB_INSTANCE_NAME* cleaned = strip_auto_generated(m_entity_iname);
    if (cleaned == nullptr) l_error("cleaned_iname", __LINE__);
    // The parent is taken from the stripped name and not from m_entity_iname, so the component can
    // differ from that of the raw name's parent. A missing parent and a parent without a component
    // both end in the src_comp error.
    const std::string* src_comp =
        cleaned->get_parent() != nullptr ? cleaned->get_parent()->get_source_component() : nullptr;
    if (src_comp == nullptr) l_error("src_comp", __LINE__);
    return *src_comp;
}

std::string RTM_ENDPOINT::get_instance_string() const
{
    // Follows the steps of get_entity_string but returns the parent's path to the root instead of
    // its component. Two instances of one component therefore share the entity string and differ
    // in the instance string.
    if (!is_instance_set()) l_error("is_instance_set()", __LINE__);
    if (m_instance_iname == nullptr || m_instance_iname->get_parent() == nullptr)
        l_error("m_instance_iname && m_instance_iname->get_parent()", __LINE__);
    if (const char* text = l_port_text(m_instance_iname)) return text;
    const HDB_INSTANCE_NAME* cleaned = strip_auto_generated(m_instance_iname);
    if (cleaned == nullptr) l_error("cleaned_iname", __LINE__);
    return cleaned->get_parent()->get_hpath_to_root();
}

// --- Base operations --------------------------------------------------------------------------

std::vector<const HDB_INSTANCE_NAME*> RTM_RECOMMENDATION::get_inames(RTM_FLOW_STATE& fs, ENDPOINT_INDEX e)
{
    std::vector<const HDB_INSTANCE_NAME*> out;
    // One name per node, in node order and with nothing filtered out, because get_node_iname_pairs
    // matches nodes and names by position.
    for (RNL_NODE_P node : get_rnl_nodes(fs, e))
        out.push_back(rtm_get_instance_name_for_node(node, *fs.drix_slot_mgr(), false));
    return out;
}

std::vector<std::string> RTM_RECOMMENDATION::get_iname_based_strings(RTM_FLOW_STATE& fs, ENDPOINT_INDEX e)
{
    std::vector<std::string> out;
    for (RNL_NODE_P node : get_rnl_nodes(fs, e))
        out.push_back(rtm_get_instance_based_string_for_node(node, *fs.drix_slot_mgr(), false));
    return out;
}

std::vector<std::pair<RNL_NODE_P, const HDB_INSTANCE_NAME*>>
RTM_RECOMMENDATION::get_node_iname_pairs(RTM_FLOW_STATE& fs, ENDPOINT_INDEX e)
{
    const std::vector<RNL_NODE_P> rnl_nodes = get_rnl_nodes(fs, e);
    const std::vector<const HDB_INSTANCE_NAME*> inames = get_inames(fs, e);
    // Both getters are virtual, so a class that overrides one of them may deliver a different
    // count. The check catches that but not a different order: overrides have to keep entry i of
    // both lists on the same node.
    if (rnl_nodes.size() != inames.size()) l_error("rnl_nodes.size() == inames.size()", __LINE__);
    std::vector<std::pair<RNL_NODE_P, const HDB_INSTANCE_NAME*>> out;
    out.reserve(rnl_nodes.size());
    for (size_t i = 0; i < rnl_nodes.size(); ++i) out.emplace_back(rnl_nodes[i], inames[i]);
    return out;
}

// The base key holds nothing but the type, for example "7|" for type 7. Two recommendations of one
// type get equal keys unless a derived class adds its own part; the bar keeps the number apart
// from what follows.
std::string RTM_RECOMMENDATION::hash(RTM_FLOW_STATE& /*fs*/) { return std::to_string(static_cast<int>(m_type)) + "|"; }

const char* RTM_RECOMMENDATION::get_type_text(MESSAGE_CLASS mc) const
{
    // MAX_RECOMMENDATIONS is rejected as well. Since rec_type_from_dt returns it for reasons
    // without a recommendation, such a result has to be filtered out before a text is requested.
    if (!(get_type() < MAX_RECOMMENDATIONS && get_type() >= 0))
        l_error("get_type() < MAX_RECOMMENDATIONS && get_type() >= 0", __LINE__);
    if (mc == RECOMMENDATION_MESSAGE) return RECOMMEND_STR[m_type];
    if (mc == REASON_MESSAGE) return REASON_STR[m_type];
    l_error("I don't recognize that message class", __LINE__);
}

RTM_RECOMMENDATION::TYPE RTM_RECOMMENDATION::rec_type_from_dt(CUT_DEV_DRIX_DONT_TOUCH_REASONS::TYPE reason)
{
    const auto it = s_dt_reason_type_to_recommendation_type.find(static_cast<int>(reason));
    if (it == s_dt_reason_type_to_recommendation_type.end()) {
        // Where the assertion lets execution continue, an unknown reason gives the same result as
        // one that is mapped to MAX_RECOMMENDATIONS, so callers cannot tell the two apart.
        RTM_DEV_ASSERT(false, "unknown dt type for recommendation: %d", static_cast<int>(reason));
        return MAX_RECOMMENDATIONS;
    }
    return it->second;
}

void RTM_RECOMMENDATION::get_extra_info(std::string& out, MESSAGE_CLASS mc, RNL_NODE_P node,
                                        const RTM_RECOMMENDATION* rec, RTM_FLOW_STATE& fs)
{
    const HDB_INSTANCE_NAME* iname = rtm_get_instance_name_for_node(node, *fs.drix_slot_mgr(), false);
    // These defaults stand for "nothing requested": without a KSF the count stays 0 and the
    // maximum stays -1, and no note is written.
    int count = 0;
    bool automatic = false;
    int maximum = -1;
    if (const RTM_KSF* ksf = fs.ksf()) {
        ksf->shc_add_pipelining(iname, count, &automatic);
        ksf->shc_add_pipelining_max(iname, maximum, nullptr);
    }
    std::string note;
    // The request is mentioned in recommendation messages only, and not when the setting is
    // flagged as automatic. A negative count means unbounded, and 0 means no request.
    if (mc == RECOMMENDATION_MESSAGE && !automatic) {
        if (count > 0)
            note = "user asked for " + std::to_string(count);
        else if (count < 0)
            note = "user asked for unbounded";
    }
    // Applies to both message classes and compares without the sign of the latency. With a count
    // of 3, a maximum of 4 and a latency of -4 the result is " (user asked for 3; hit user max of
    // 4)". A maximum of 0 is reported at any latency, since the absolute value is never below it.
    if (maximum >= 0 && std::abs(rec->get_latency(fs)) >= maximum)
        note += (note.empty() ? "" : "; ") + std::string("hit user max of ") + std::to_string(maximum);
    // `out` is left untouched when there is no note, so the caller has to pass in a string that is
    // empty or otherwise meaningful by itself.
    if (!note.empty()) out = " (" + note + ")";
}

std::string RTM_RECOMMENDATION::print_dropped_recommendation_info(RTM_FLOW_STATE& fs, ENDPOINT_INDEX e,
                                                                  std::string what)
{
    const std::string type = std::to_string(static_cast<int>(m_type));
    // Without a super clock transfer there is no transfer to name, so this text goes out without
    // the endpoint and the node list.
    if (what == "supercts") return "Did not find any relevant " + what + " for recommendation of type " + type + ".";
    // Negative values, which include an unset transfer, must not reach the unsigned conversion;
    // the transfer text is then empty.
    const std::string transfer = m_superct >= 0
                                     ? rtm_recommendation_domain_mgr(fs).get_clock_transfer_string_from_super_ct(
                                           static_cast<unsigned int>(m_superct))
                                     : std::string();
    std::string text = "Did not find any relevant " + what + " on " +
                       (e == ENDPOINT_MY_DOMAIN ? "ENDPOINT_MY_DOMAIN" : "ENDPOINT_OTHER_DOMAIN") +
                       " for recommendation of type " + type + " in " + transfer + ".\n";
    text += "Offending node(s):\n";
    // An absent node still gets its own, empty line, so the number of lines matches the number of
    // nodes.
    for (RNL_NODE_P node : get_rnl_nodes(fs, e))
        text += (node.is_present() ? node.get_string_name(fs.rnl_netlist()) : std::string()) + "\n";
    return text;
}

void RTM_RECOMMENDATION::get_relevant_supercts_for_rdg_node_id(RTM_FLOW_STATE& fs, unsigned int rdg_node_id,
                                                               bool match_source, bool match_destination,
                                                               KTL_BOOL_VECTOR& out, int domain, int superct)
{
    const RTM_DOMAIN_MGR& domains = rtm_recommendation_domain_mgr(fs);
    const KTL_BOOL_VECTOR& cts = fs.constraint_graph()->get_relevant_cts(rdg_node_id);
    // Bits are added to `out` and never cleared, which lets get_relevant_supercts_for_rnl_node
    // combine the results of both ends of an edge. The caller therefore starts with a vector that
    // has no stale bits.
    for (unsigned int ct = 0; ct < cts.size(); ++ct) {
        if (!cts[ct]) continue;
        // The bit vector comes from the constraint graph and the transfers from the domain
        // manager. An index beyond the latter means that the two do not fit together, so it stops
        // before the lookups below use it.
        if (ct >= domains.get_num_ct())
            MSG_INTERNAL_ERROR::report_varg("RTM", __FILE__, __LINE__, "ct_index = %d size = %ld", static_cast<int>(ct),
                                            static_cast<long>(domains.get_num_ct()));
        const std::pair<int, int> pair = domains.get_domain_pair(ct);
        // An unset domain accepts the transfer whatever the two match flags say. Otherwise, for
        // domain 2 the pair (2,5) qualifies with match_source, but not with match_destination
        // alone.
        const bool qualifies = domain == RTM_UNSET || (match_source && pair.first == domain) ||
                               (match_destination && pair.second == domain);
        if (!qualifies) continue;
        const unsigned int sct = domains.find_super_ct_index(ct);
        // The filter and the result are both in super transfer indices, so several transfers can
        // set the same bit.
        if (superct == RTM_UNSET || static_cast<int>(sct) == superct) out.set(sct);
    }
}

void RTM_RECOMMENDATION::get_relevant_supercts_for_rnl_node(RTM_FLOW_STATE& fs, RNL_NODE_P node, KTL_BOOL_VECTOR& out,
                                                            int domain, int superct)
{
    const RTM_DRIX_SLOT_MGR& slots = *fs.drix_slot_mgr();
    const RTM_DUAL_GRAPH& dg = *fs.dual_graph();
    // A node that is no keeper site belongs to one dual graph node, so its transfers may match the
    // domain on either side. A node without a dual graph node adds nothing.
    if (!slots.is_node_keeper_site(node)) {
        const RDG_NODE_ID id = dg.get_rdg_node_id_from_node(node, fs.skip());
        if (id == RDG_INVALID_NODE_ID) return;
        get_relevant_supercts_for_rdg_node_id(fs, id, true, true, out, domain, superct);
        return;
    }
    const RNL_NODE_P anchor = slots.get_anchor_node_from_keeper_site(node);
    if (!anchor.is_present()) l_error("anchor", __LINE__);
    if (!slots.is_node_anchor_site(anchor)) l_error("is_node_anchor_site(anchor)", __LINE__);
    // A keeper site is looked up as an edge of the dual graph. A negative id means that there is
    // none, and `out` stays as it was.
    const int edge_id = dg.find_edge(node);
    if (edge_id < 0) return;
    const RDG_EDGE& edge = dg.get_edge(static_cast<unsigned int>(edge_id));
    // The keeper lies between the two ends of the edge: transfers of the source node arrive at it
    // and are matched by their destination domain, and those of the destination node leave it and
    // are matched by their source domain. An edge may lack either end, which is then left out.
    if (edge.get_src_node_id() != RDG_INVALID_NODE_ID)
        get_relevant_supercts_for_rdg_node_id(fs, edge.get_src_node_id(), false, true, out, domain, superct);
    if (edge.get_dst_node_id() != RDG_INVALID_NODE_ID)
        get_relevant_supercts_for_rdg_node_id(fs, edge.get_dst_node_id(), true, false, out, domain, superct);
}

std::vector<int> RTM_RECOMMENDATION::get_relevant_domains_for_rnl_nodes(RTM_FLOW_STATE& fs,
                                                                        std::vector<RNL_NODE_P> nodes, int domain,
                                                                        int superct)
{
    const RTM_DOMAIN_MGR& domains = rtm_recommendation_domain_mgr(fs);
    const STA_CLOCK_UTIL* util = tdc_get_clock_util();
    std::vector<int> out;
    for (RNL_NODE_P node : nodes) {
        const TDB_NODE* host = rtm_recommendation_host_node(node, fs.rnl_netlist());
        // A node without a host node has no clocks to offer and is passed over; without the clock
        // utility the result is empty.
        if (host == nullptr || util == nullptr) continue;
        for (int clock : util->get_clock_ids(host))
            if (l_clock_is_relevant(domains, clock, domain, superct)) out.push_back(clock);
    }
    // Nodes often share clocks, and std::unique drops adjacent repeats only, hence the sort first:
    // 4, 1, 4 becomes 1, 4.
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

std::vector<int> RTM_RECOMMENDATION::get_relevant_domains_from_domains(RTM_FLOW_STATE& fs,
                                                                       const std::vector<int>& domains, int domain,
                                                                       int superct)
{
    const RTM_DOMAIN_MGR& mgr = rtm_recommendation_domain_mgr(fs);
    std::vector<int> out;
    // Unlike the variant for nodes, this keeps the order and the repeats of the input list, so a
    // caller that needs distinct clocks has to pass distinct ones.
    for (int clock : domains)
        if (l_clock_is_relevant(mgr, clock, domain, superct)) out.push_back(clock);
    return out;
}

std::vector<RNL_NODE_P> RTM_RECOMMENDATION::get_all_atom_rnl_nodes(RTM_FLOW_STATE& fs, const CDB_ATOM_NODE* atom)
{
    const TDB_NETLIST* tdb = fs.tdb_netlist();
    // A missing netlist, a null atom and an atom without a cell all end up as a null cell, so one
    // check covers the three cases. It also protects the uses of `tdb` below.
    const TDB_NETLIST_CELL* cell =
        tdb != nullptr && atom != nullptr ? tdb->get_cell_from_atom_id(atom->get_id()) : nullptr;
    if (cell == nullptr) l_error("cell != nullptr", __LINE__);
    const RNL_NETLIST* rnl = fs.rnl_netlist();
    // Decides the kind of node returned: with a retiming netlist the host nodes are translated
    // into its nodes, without one they are wrapped as they are.
    const RTM_NETLIST* rtm = rnl != nullptr ? rnl->get_rtm_netlist() : nullptr;
    std::vector<RNL_NODE_P> out;
    auto add_run = [&](const std::vector<int>& ids) {
        for (int id : ids) {
            const TDB_NODE* host = tdb->get_node(id);
            // A missing host node becomes an absent entry instead of being dropped, so the result
            // has one entry per id and its users must test is_present() before they use a node.
            if (rtm != nullptr)
                out.push_back(host != nullptr ? RNL_NODE_P(rtm->rtm_node_from_tdb_node(host)) : RNL_NODE_P());
            else
                out.push_back(RNL_NODE_P(host));
        }
    };
    // Inputs, then internal nodes, then outputs.
    add_run(cell->get_input_node_ids(tdb));
    add_run(cell->get_internal_node_ids(tdb));
    add_run(cell->get_output_node_ids(tdb));
    return out;
}

RNL_NODE_P RTM_RECOMMENDATION::get_representative_rnl_node_for_atom(RTM_FLOW_STATE& fs, const CDB_ATOM_NODE* atom)
{
    // A null atom does not get past this call, so the uses of `atom` below need no check of their
    // own.
    const std::vector<RNL_NODE_P> nodes = get_all_atom_rnl_nodes(fs, atom);
    // The names are compared by pointer, not by text. The first match in the order inputs,
    // internal nodes, outputs wins.
    for (RNL_NODE_P node : nodes)
        if (node.is_present() &&
            rtm_get_instance_name_for_node(node, *fs.drix_slot_mgr(), false) == atom->get_instance_name())
            return node;
    // No node carries the atom's own name, so the first one stands in. Its presence is tested
    // because the debug message asks the node for its name.
    if (!nodes.empty() && nodes.front().is_present()) {
        RTM_DBG::msg("Couldn't find representative rnl node for atom %s; using first: %s",
                     atom->get_string_hpath().c_str(), nodes.front().get_string_name(fs.rnl_netlist()).c_str());
        return nodes.front();
    }
    // The first entry is an absent node here; it is returned without a message, and the caller
    // sees the same kind of result as for an atom without nodes.
    if (!nodes.empty()) return nodes.front();
    RTM_DBG::msg("Couldn't find any rnl nodes for atom %s; using nullptr", atom->get_string_hpath().c_str());
    return RNL_NODE_P();
}

// --- Searches -----------------------------------------------------------------------------------

std::vector<RNL_NODE_P> rtm_get_transfers(RNL_NODE_P start, bool forward, const RTM_DRIX_SLOT_MGR& slots,
                                          const RTM_TRANSFER_SKIP& skip)
{
    // A path ends at the first timing node of the host netlist. The null test comes first because
    // rtm_is_timing_node needs a host node.
    return l_get_transfers(start, forward, slots, skip, [](RNL_NODE_P next, const RNL_NETLIST* rnl) {
        const TDB_NODE* host = rtm_recommendation_host_node(next, rnl);
        // A retiming node that mirrors no host node is passed through.
        return host != nullptr && rtm_is_timing_node(host);
    });
}

// Differs from rtm_get_transfers in what ends a path: keeper sites of the slot manager instead of
// timing nodes of the host.
std::vector<RNL_NODE_P> rtm_get_original_transfers(RNL_NODE_P start, bool forward, const RTM_DRIX_SLOT_MGR& slots,
                                                   const RTM_TRANSFER_SKIP& skip)
{
    return l_get_transfers(start, forward, slots, skip, [&slots](RNL_NODE_P next, const RNL_NETLIST*) {
        // Asked first, so the keeper type is looked up for keeper sites only. Keepers of type RE
        // or of unknown type do not end the path; the search goes on through them.
        if (!slots.is_node_keeper_site(next)) return false;
        const RTM_NODE_TYPE type = slots.get_drix_type(RTM_DRIX_NODE_TRAIT_KEEPER, next);
        return type != RTM_NODE_TYPE_UNKNOWN && type != RTM_NODE_TYPE_RE;
    });
}

std::string get_bus_name_from_hpath(const HDB_INSTANCE_NAME* iname)
{
    // Walks outward through the enclosing buses and keeps the last one found: a bit in a bus that
    // lies in another bus gives the name of the outer one. A name without a bus gives its own
    // short path. The name must not be null, which l_names of the export visitor checks
    // beforehand.
    const HDB_INSTANCE_NAME* last = iname;
    for (const HDB_INSTANCE_NAME* bus = iname->get_bus_iname(); bus != nullptr; bus = bus->get_bus_iname()) last = bus;
    return last->get_short_hpath(0);
}

const TDB_NODE* rtm_recommendation_host_node(RNL_NODE_P node, const RNL_NETLIST* rnl)
{
    // An absent node is answered before `rnl` is used. For a present one the netlist must not be
    // null, since it decides which kind of node is held.
    if (!node.is_present()) return nullptr;
    // The host node of a retiming node can be null, so callers have to test the result even when
    // they pass in a present node.
    if (rnl->is_rtm_based()) return node.get_rtm_node()->get_tdb_node();
    return node.get_tdb_node();
}

const RTM_DOMAIN_MGR& rtm_recommendation_domain_mgr(RTM_FLOW_STATE& fs)
{
    RTM_TIMING_ANALYSIS_ITERATOR* ta = fs.timing_analysis();
    // Both levels have to be there, so the relevance queries cannot be used before the flow has a
    // common timing analysis. The functions here fetch the manager anew on each call and do not
    // store the reference.
    if (ta == nullptr || ta->m_common_timing_analysis == nullptr)
        MSG_INTERNAL_ERROR::report("timing_analysis", "RTM", __FILE__, __LINE__);
    return ta->m_common_timing_analysis->get_domain_mgr();
}
