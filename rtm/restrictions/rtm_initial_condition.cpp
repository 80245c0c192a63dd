// The power-up computation driver.
#include "rtm/restrictions/rtm_initial_condition.h"

#include "host/cut/cut_atom_util.h"
#include "host/dbs/dbs_translator.h"
#include "host/dev/dev_device.h"
#include "host/dmgr/dmgr.h"
#include "host/dygr/dygr.h"
#include "host/msg/msg.h"
#include "rtm/config/rtm_assert.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_dbg.h"
#include "rtm/config/rtm_misc.h"
#include "rtm/config/rtm_stats.h"
#include "rtm/dual_graph/rtm_dual_graph.h"
#include "rtm/flow/rtm_flow_state.h"
#include "rtm/netlist/rtm_drix_slot.h"
#include "rtm/resolution/rtm_resolution.h"

using CFG = RTM_CFG;

namespace {

const DBS_TRANSLATOR s_translator;

// The format takes one argument, the caller's indent string.
constexpr const char* STAR_LINE = "%s\t ***************************************************";

std::string l_atom_type_name(const CDB_ATOM_NODE* atom)
{
    return s_translator.get_debug_string_name(static_cast<CDB_ATOM_TYPE>(atom->get_atom_type()));
}

std::string l_port_name(const CDB_ATOM_OTERM* oterm)
{
    return s_translator.get_debug_string_name(static_cast<DB_OUTPUT_PORT_TYPE>(oterm->get_any_usage_as()));
}

void l_dump_oterm_map(const RTM_POWER_UP_OTERM_MAP& map, const char* indent)
{
    for (const auto& entry : map) {
        const CDB_ATOM_NODE* atom = entry.first->get_my_node();
        RTM_DBG::msg("%s\t + oterm of type %s from ATOM %s of type %s -> %s", indent, l_port_name(entry.first).c_str(),
                     atom->get_string_hpath().c_str(), l_atom_type_name(atom).c_str(), entry.second ? "High" : "Low");
    }
}

[[maybe_unused]] void l_dump_oterm_vec(const std::vector<CDB_ATOM_OTERM*>& oterms, const char* indent)
{
    for (const CDB_ATOM_OTERM* oterm : oterms) {
        RTM_ASSERT(oterm);
        const CDB_ATOM_NODE* atom = oterm->get_my_node();
        RTM_ASSERT(atom);
        RTM_DBG::msg("%s\t ** oterm of type %s from ATOM %s of type %s, # fanins = %u, # fanouts = %u", indent,
                     l_port_name(oterm).c_str(), atom->get_string_hpath().c_str(), l_atom_type_name(atom).c_str(),
                     static_cast<unsigned int>(atom->iterms().size()),
                     static_cast<unsigned int>(oterm->fanout(CDB_TRAVERSE::FLATTEN).size()));
    }
}

bool l_channel() { return MSG_D::debug_messages_enabled("RTM", 2); }

}  // namespace

// Orders terms by atom id, then usage, then index, and not by address, so an ordered container
// using it iterates the same way in each run. Atom 5 comes before atom 9 whatever their usages
// are; two terms of one atom with equal usage are ordered by index.
bool RTM_DETERMINISTIC_OTERM_LESS::operator()(const CDB_ATOM_OTERM* oterm_a, const CDB_ATOM_OTERM* oterm_b) const
{
    RTM_ASSERT(oterm_a && oterm_b);
    const CDB_ATOM_NODE* oterm_a_node = oterm_a->get_my_node();
    const CDB_ATOM_NODE* oterm_b_node = oterm_b->get_my_node();
    RTM_ASSERT(oterm_a_node && oterm_b_node);
    const unsigned int id_a = static_cast<unsigned int>(oterm_a_node->get_id());
    const unsigned int id_b = static_cast<unsigned int>(oterm_b_node->get_id());
    if (id_a != id_b) return id_a < id_b;
    const int usage_a = oterm_a->get_any_usage_as(), usage_b = oterm_b->get_any_usage_as();
    if (usage_a != usage_b) return usage_a < usage_b;
    const unsigned short index_a = static_cast<unsigned short>(oterm_a->get_index());
    const unsigned short index_b = static_cast<unsigned short>(oterm_b->get_index());
    if (index_a != index_b) return index_a < index_b;
    // Two different terms that tie on all three keys would be taken for one key by an ordered
    // container, and one term's value would stand in for the other's. The assertion insists that a
    // tie means the same term.
    RTM_ASSERT(oterm_a == oterm_b);
    return false;
}

// --- RTM_INIT_COND_ALG -----------------------------------------------------------

RTM_INIT_COND_ALG::RTM_INIT_COND_ALG(RTM_FLOW_STATE* flow_state)
    : m_dual_graph(nullptr),
      m_die_info(nullptr),
      m_early_rtm(false),
      m_flow_state(flow_state)
{
    // The flow state has to outlive this object, since the slot manager and the trivial-node set
    // are fetched through it on later calls. The early-RTM mode is copied once, so a later change
    // of it in the flow state is not noticed here.
    RTM_ASSERT(flow_state != nullptr);
    m_dual_graph = flow_state->dual_graph();
    RTM_ASSERT(m_dual_graph != nullptr);
    m_early_rtm = flow_state->is_in_early_rtm();
    const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
    RTM_ASSERT(device != nullptr);
    // The cast yields null for a device whose die information is of another class, and the
    // assertion then stops the construction.
    m_die_info = dynamic_cast<DYGR_DIE_INFO*>(device->get_die_info());
    RTM_ASSERT(m_die_info != nullptr);
}

bool RTM_INIT_COND_ALG::debug_on() const { return m_debug && l_channel(); }

// The set belongs to the flow state, so its marks outlast this object. The forward and backward
// moves share it: a node marked by one lets the other take its shortcut.
KTL_HASH_SET_LITE<unsigned int>& RTM_INIT_COND_ALG::trivial_nodes() const
{
    KTL_HASH_SET_LITE<unsigned int>* trivial_nodes = m_flow_state->trivial_power_up_rdg_nodes();
    RTM_ASSERT(trivial_nodes != nullptr);
    return *trivial_nodes;
}

// Leads from a dual-graph edge to the slot where its register sits. The edge id is checked first
// because it is used to index the graph.
const RTM_DRIX_SLOT RTM_INIT_COND_ALG::edge_slot(unsigned int edge_id) const
{
    if (!m_dual_graph->is_valid_edge_id(edge_id))
        MSG_INTERNAL_ERROR::report("is_valid_edge_id(edge_id)", "RTM", __FILE__, __LINE__);
    const RTM_DRIX_SLOT_MGR* slots = m_flow_state->drix_slot_mgr();
    RTM_ASSERT(slots != nullptr);
    return slots->get_slot_from_slot_id(m_dual_graph->get_edge(edge_id).get_drix_slot_id());
}

// An empty map counts as all Low, so a node without recorded terms satisfies this half of the
// shortcut condition.
bool RTM_INIT_COND_ALG::is_zero_map(const RTM_POWER_UP_OTERM_MAP& map)
{
    for (const auto& entry : map)
        if (entry.second) return false;
    return true;
}

// Finds the output term whose power-up value stands for a register in this slot. Null is a
// possible answer for some slots: get_atom_oterm_set and oterm_to_bool_map_insert have a branch
// for it, while get_atom_oterm_vec, update_power_up_states and ble_ff_no_ic_check assert that it
// does not occur.
CDB_ATOM_OTERM* RTM_INIT_COND_ALG::get_atom_oterm_from_slot(const RTM_DRIX_SLOT& slot) const
{
    const RTM_DRIX_SLOT_MGR& slots = *m_flow_state->drix_slot_mgr();
    switch (slot.get_type()) {
        case RTM_NODE_TYPE_FF:
        case RTM_NODE_TYPE_ITERM:
        case RTM_NODE_TYPE_RE:
        case RTM_NODE_TYPE_FREE_FF:
        case RTM_NODE_TYPE_O_TERMINAL:
            return rtm_get_atom_oterm_from_slot(slot, slots, m_die_info);
        case RTM_NODE_TYPE_BURIED: {
            const CDB_ATOM_NODE* atom = slot.get_atom_node(slots);
            RTM_ASSERT(atom != nullptr);
            // Of the buried atoms only DDIO ones have a term to offer here. The registered output
            // with index 0 is preferred, and the atom's first output is taken if there is none.
            if (atom->is_ddio_in() || atom->is_ddio_out()) {
                CDB_ATOM_OTERM* result_oterm = atom->get_output_term_by_type(DB_OPORT_REG_OUT, 0);
                if (result_oterm == nullptr && !atom->oterms().empty()) result_oterm = atom->oterms().front().get();
                RTM_ASSERT(result_oterm != nullptr);
                return result_oterm;
            }
            // For any other buried atom the don't-care option decides between returning null and
            // reporting an internal error.
            if (CFG::RTM_INITIAL_CONDITION_DONT_CARE.m_value) return nullptr;
            MSG_INTERNAL_ERROR::report_varg("RTM", __FILE__, __LINE__, "slot type = %s of atom %s",
                                            RTM_DRIX_SLOT::get_node_type_string(slot.get_type()),
                                            atom->get_string_hpath().c_str());
        }
        default:
            MSG_INTERNAL_ERROR::report_varg("RTM", __FILE__, __LINE__, "Doesn't know oterm of slot type = %s",
                                            RTM_DRIX_SLOT::get_node_type_string(slot.get_type()));
    }
}

CDB_ATOM_OTERM* RTM_INIT_COND_ALG::get_atom_oterm(unsigned int edge_id) const
{
    return get_atom_oterm_from_slot(edge_slot(edge_id));
}

// The result has one entry per edge in the same order, so edges that share a term repeat it.
std::vector<CDB_ATOM_OTERM*> RTM_INIT_COND_ALG::get_atom_oterm_vec(const std::vector<unsigned int>& edges) const
{
    std::vector<CDB_ATOM_OTERM*> out;
    out.reserve(edges.size());
    for (unsigned int edge_id : edges) {
        CDB_ATOM_OTERM* oterm = get_atom_oterm(edge_id);
        RTM_ASSERT(oterm);
        out.push_back(oterm);
    }
    return out;
}

// Besides collecting the terms it logs each edge while debugging is on, which is why several
// callers discard the result and use it just for the messages. Edges without a term are logged but
// left out of the set.
RTM_OTERM_SET RTM_INIT_COND_ALG::get_atom_oterm_set(const std::vector<unsigned int>& edges, const char* indent) const
{
    RTM_OTERM_SET out;
    const bool dbg = debug_on();
    for (unsigned int edge_id : edges) {
        CDB_ATOM_OTERM* oterm = get_atom_oterm(edge_id);
        if (dbg) {
            const std::string type = get_tdb_node_type_string(edge_id);
            if (oterm != nullptr)
                RTM_DBG::msg("%s\t --> Edge %d Slot type = %s, Fed by ATOM %s of type %s", indent, edge_id,
                             type.c_str(), oterm->get_my_node()->get_string_hpath().c_str(),
                             l_atom_type_name(oterm->get_my_node()).c_str());
            else
                RTM_DBG::msg("%s\t --> Edge %d Slot type = %s", indent, edge_id, type.c_str());
        }
        if (oterm != nullptr) out.insert(oterm);
    }
    return out;
}

std::string RTM_INIT_COND_ALG::get_tdb_node_type_string(unsigned int edge_id) const
{
    return RTM_DRIX_SLOT::get_node_type_string(edge_slot(edge_id).get_type());
}

// Writes one value per edge into the newest entry of that edge's register queue. The moved
// register must therefore already be at the back of the queue before this is called, and an empty
// queue is an assertion failure. Older entries are not changed.
void RTM_INIT_COND_ALG::update_power_up_states(const RTM_POWER_UP_OTERM_MAP& map,
                                               const std::vector<unsigned int>& edges,
                                               std::vector<RES_EDGE_STATE>& edge_states, bool trivial,
                                               const char* indent) const
{
    const bool dbg = debug_on();
    for (unsigned int edge_id : edges) {
        RTM_ASSERT(edge_id < edge_states.size());
        RES_EDGE_STATE& state = edge_states[edge_id];
        RTM_ASSERT(!state.m_q.empty());
        QUEUE_POWERS_UP_INFO& newest = state.m_q.back();
        // In the trivial case the map is not read, so callers pass an empty one and each register
        // becomes Low.
        if (trivial) {
            newest.m_power_up = false;
        } else {
            CDB_ATOM_OTERM* oterm = get_atom_oterm(edge_id);
            RTM_ASSERT(oterm != 0);
            // Values are looked up by term and not by edge: two edges fed from the same term
            // receive the same power-up value. A term missing from the map is an internal error
            // and not a default of Low.
            auto it = map.find(oterm);
            if (it == map.end())
                MSG_INTERNAL_ERROR::report("Couldn't find initial condition on map!", "RTM", __FILE__, __LINE__);
            newest.m_power_up = it->second;
        }
        // The value has now been decided, so the register can no longer be treated as a don't
        // care.
        newest.m_dont_care = false;
        if (dbg)
            RTM_DBG::msg("%s\t # Setting reg with id %d to power_up %s", indent, static_cast<int>(newest.m_origin_edge),
                         newest.m_power_up ? "High" : "Low");
    }
}

// Tells whether the computed values are allowed on the slots that would hold them; true means
// legal. Flop slots have to come out Low. Other slots are restricted only by the two DRIX power-up
// options, and not at all in early RTM.
bool RTM_INIT_COND_ALG::ble_ff_no_ic_check(const RTM_POWER_UP_OTERM_MAP& map,
                                           const std::vector<unsigned int>& edges) const
{
    const bool low = CFG::RTM_DRIX_POWER_UP_LOW.m_value, high = CFG::RTM_DRIX_POWER_UP_HIGH.m_value;
    for (unsigned int edge_id : edges) {
        const RTM_DRIX_SLOT slot = edge_slot(edge_id);
        const bool flop_slot = slot.get_type() == RTM_NODE_TYPE_FF || slot.get_type() == RTM_NODE_TYPE_FREE_FF;
        if (!flop_slot && (m_early_rtm || (!low && !high))) continue;
        CDB_ATOM_OTERM* oterm = get_atom_oterm_from_slot(slot);
        RTM_ASSERT(oterm != nullptr);
        // Before placement in early RTM, a term that belongs to a simple flip-flop atom is exempt,
        // whatever its value.
        if (m_early_rtm && !CFG::RTM_EARLY_RETIMING_POST_PLACEMENT.m_value) {
            const CDB_ATOM_NODE* atom = oterm->get_my_node();
            if (atom != nullptr && atom->is_ff() && CUT_DRIX_UTIL::is_ff_atom_a_simple_ff(atom)) continue;
        }
        auto it = map.find(oterm);
        if (it == map.end())
            MSG_INTERNAL_ERROR::report("Couldn't find initial condition on map!", "RTM", __FILE__, __LINE__);
        // With the High option on, a non-flop slot passes with High and fails with Low. The
        // `continue` is needed because the test below would reject that same High. If both options
        // are on, High therefore wins for these slots.
        if (!flop_slot && high) {
            if (!it->second) return false;
            continue;
        }
        if (it->second) {
            // Only a High where Low is required is counted. A Low that fails the High rule returns
            // without touching the statistic.
            RTM_STATS::INT_STATS[13].fetch_add(1);
            return false;
        }
    }
    return true;
}

void RTM_INIT_COND_ALG::oterm_visit_info_vec_insert(unsigned int edge_id, bool skip_cache_once,
                                                    std::vector<RTM_OTERM_VISIT_INFO>& list) const
{
    list.push_back({get_atom_oterm(edge_id), skip_cache_once});
}

// Appends to the list, so successive calls for output and feedback edges build a single list in
// call order, each group with its own flag.
void RTM_INIT_COND_ALG::extract_oterm_info_vec(const std::vector<unsigned int>& edges, bool skip_cache_once,
                                               std::vector<RTM_OTERM_VISIT_INFO>& list) const
{
    for (unsigned int edge_id : edges) oterm_visit_info_vec_insert(edge_id, skip_cache_once, list);
}

// Records the value an edge demands of its term and detects contradictions. If one edge has set a
// term High, another edge asking for High returns true, while one asking for Low returns false and
// leaves the stored High in place.
bool RTM_INIT_COND_ALG::oterm_to_bool_map_insert(unsigned int edge_id, bool power_up, RTM_POWER_UP_OTERM_MAP& map) const
{
    const RTM_DRIX_SLOT slot = edge_slot(edge_id);
    if (slot.get_type() == RTM_NODE_TYPE_FF) {
        RTM_ASSERT(slot.is_rtm_invariant_oterm());
        // A pseudo term has no value to keep track of: nothing is added to the map, and the edge
        // does not count as a failure.
        if (slot.get_invariant_oterm().is_pseudo_type()) return true;
    }
    CDB_ATOM_OTERM* oterm = get_atom_oterm_from_slot(slot);
    if (oterm == nullptr) {
        // With the don't-care option a missing term makes the insertion fail, so the caller sees
        // the same false as for a conflict.
        if (CFG::RTM_INITIAL_CONDITION_DONT_CARE.m_value) return false;
        RTM_ASSERT(oterm != nullptr);
    }
    auto it = map.find(oterm);
    if (it != map.end()) {
        if (it->second == power_up) return true;
        if (CFG::RTM_RESOLUTION_VERBOSE.m_value && l_channel())
            RTM_DBG::msg("Initial condition failed: conflicting reconvergent paths");
        return false;
    }
    map.emplace(oterm, power_up);
    return true;
}

void RTM_INIT_COND_ALG::dump_comb_cut(const std::vector<unsigned int>& node_ids, const char* indent) const
{
    for (unsigned int node_id : node_ids) {
        // The loop below reads the node's edge ranges, so an id beyond the graph is reported
        // before it is used as an index.
        if (!(node_id < static_cast<RDG_NODE_ID>(m_dual_graph->get_num_nodes())))
            MSG_INTERNAL_ERROR::report("node_id < static_cast<RDG_NODE_ID>(m_nodes.size())", "RTM", __FILE__, __LINE__);
        const RDG_NODE& node = m_dual_graph->get_node(node_id);
        std::vector<unsigned int> in, out;
        // The range holds offsets into the graph's combined edge table, not edge ids, so each
        // offset is translated before use. The end offset is exclusive, and a node without
        // incoming edges gives an empty list.
        for (unsigned int k = node.in_begin(); k < node.in_end(); ++k)
            in.push_back(m_dual_graph->get_combined_edge_from_offset(k));
        for (unsigned int k = node.out_begin(); k < node.out_end(); ++k)
            out.push_back(m_dual_graph->get_combined_edge_from_offset(k));
        RTM_DBG::msg(STAR_LINE, indent);
        RTM_DBG::msg("%s\t Dumping incoming and outgoing edges of dual-graph node %d", indent, node_id);
        RTM_DBG::msg(STAR_LINE, indent);
        RTM_DBG::msg("%s\t Incoming edges:", indent);
        (void)get_atom_oterm_set(in, indent);
        RTM_DBG::msg("%s\t Outgoing edges:", indent);
        (void)get_atom_oterm_set(out, indent);
        RTM_DBG::msg(STAR_LINE, indent);
    }
}

// Computes the power-up values of registers moved from a node's inputs to its outputs, by
// evaluating the logic on the known input values. It can return false after the queues have been
// written, because legality is checked last. Callers therefore cannot take false to mean that
// edge_states is unchanged.
bool RTM_INIT_COND_ALG::set_forward_initial_condition(const RTM_POWER_UP_OTERM_MAP& input,
                                                      const std::vector<unsigned int>& out_edges,
                                                      const std::vector<unsigned int>& fb_edges,
                                                      std::vector<RES_EDGE_STATE>& edge_states, unsigned int node_id,
                                                      const char* indent)
{
    RTM_POWER_UP_OTERM_MAP result;
    const bool zero_input = is_zero_map(input);
    // An all-Low result is illegal on routing slots when they must power up
    // High, and the new registers may sit on other slots than last time: the
    // shortcut holds only without that rule.
    const bool trivial_allowed = !CFG::RTM_DRIX_POWER_UP_HIGH.m_value;
    KTL_HASH_SET_LITE<unsigned int>& trivial = trivial_nodes();
    // The shortcut needs the mark and also an all-Low input this time; a marked node with a High
    // input is evaluated in full.
    if (zero_input && trivial_allowed && trivial.find(node_id) != trivial.end()) {
        if (debug_on()) RTM_DBG::msg("%s ** Setting TRIVIAL power_up on queues for rdg node %d: **", indent, node_id);
        update_power_up_states(result, out_edges, edge_states, true, indent);
        update_power_up_states(result, fb_edges, edge_states, true, indent);
        return true;
    }

    std::vector<RTM_OTERM_VISIT_INFO> visit_list;
    extract_oterm_info_vec(out_edges, false, visit_list);
    extract_oterm_info_vec(fb_edges, true, visit_list);

    // Plain bool values suffice in this direction: the inputs are known, so each output has
    // exactly one value. The backward move has to solve for unknown inputs and uses decision
    // diagrams instead.
    RTM_INIT_COND_VISITOR<bool> visitor;
    const bool dbg = debug_on();
    if (m_debug) {
        if (l_channel()) RTM_DBG::msg("\n\n");
        visitor.set_debug_verbose(true);
        if (dbg) {
            RTM_DBG::msg(STAR_LINE, indent);
            RTM_DBG::msg("%s\t Input map for rdg node %d: **", indent, node_id);
            l_dump_oterm_map(input, indent);
            RTM_DBG::msg(STAR_LINE, indent);
            RTM_DBG::msg("%s\t Output edges:", indent);
            (void)get_atom_oterm_set(out_edges, indent);
            RTM_DBG::msg(STAR_LINE, indent);
            RTM_DBG::msg("%s\t Feedback-type edges:", indent);
            (void)get_atom_oterm_set(fb_edges, indent);
            RTM_DBG::msg(STAR_LINE, indent);
        }
    }
    // A failed evaluation returns before any queue is written.
    if (!visitor.dfs_visit_output_oterms(visit_list, input, result)) return false;
    if (dbg) {
        RTM_DBG::msg("++++++++++++++++++++++++++++++++++++++++++++++");
        RTM_DBG::msg(" ** Dump output map for rdg node id %d: **", node_id);
        l_dump_oterm_map(result, "");
        RTM_DBG::msg("++++++++++++++++++++++++++++++++++++++++++++++");
        RTM_DBG::msg("%s ** Setting power_up on queues: **", indent);
        RTM_DBG::msg("++++++++++++++++++++++++++++++++++++++++++++++");
    }
    update_power_up_states(result, out_edges, edge_states, false, indent);
    update_power_up_states(result, fb_edges, edge_states, false, indent);

    // Both edge groups received a new register, so both have to be legal. The feedback edges are
    // checked only if the output edges passed.
    const bool legal = ble_ff_no_ic_check(result, out_edges) && ble_ff_no_ic_check(result, fb_edges);
    // Only a legal all-Low to all-Low move makes the node trivial.
    if (legal && trivial_allowed && zero_input && is_zero_map(result)) {
        if (dbg) RTM_DBG::msg("%s ** Found TRIVIAL power_up solution for rdg node %d: **", indent, node_id);
        // A two-input AND with both inputs Low gives Low and is marked, so the next all-Low move
        // skips the evaluation. An inverter turns Low into High, is not marked, and is evaluated
        // each time.
        trivial.insert(node_id);
    }
    if (m_debug && l_channel()) RTM_DBG::msg("\n\n");
    return legal;
}

// Solves the reverse problem: it looks for input values that make the node produce the required
// outputs. Each output becomes a Boolean function of the input terms, the requirements are
// combined into one product, and a satisfying assignment supplies the values. An AND that must be
// High forces both inputs High, while one that must be Low has several solutions, of which one is
// used.
bool RTM_INIT_COND_ALG::set_backward_initial_condition(const RTM_POWER_UP_OTERM_MAP& output,
                                                       const std::vector<unsigned int>& in_edges,
                                                       const std::vector<unsigned int>& out_edges,
                                                       const std::vector<unsigned int>& fb_edges,
                                                       std::vector<RES_EDGE_STATE>& edge_states, unsigned int node_id,
                                                       const char* indent)
{
    RTM_POWER_UP_OTERM_MAP result;
    const bool zero_output = is_zero_map(output);
    const bool trivial_allowed = !CFG::RTM_DRIX_POWER_UP_HIGH.m_value;
    KTL_HASH_SET_LITE<unsigned int>& trivial = trivial_nodes();
    // A mark records that a legal all-Low to all-Low result was found earlier, in either
    // direction. All-Low inputs are then a known answer for all-Low outputs, and no diagrams are
    // built.
    if (zero_output && trivial_allowed && trivial.find(node_id) != trivial.end()) {
        if (debug_on()) RTM_DBG::msg("%s ** Setting TRIVIAL power_up on queues for rdg node %d: **", indent, node_id);
        update_power_up_states(result, in_edges, edge_states, true, indent);
        return true;
    }

    std::vector<RTM_OTERM_VISIT_INFO> visit_list;
    extract_oterm_info_vec(out_edges, false, visit_list);
    extract_oterm_info_vec(fb_edges, true, visit_list);
    const bool dbg = debug_on();
    if (dbg) {
        RTM_DBG::msg(STAR_LINE, indent);
        RTM_DBG::msg("%s\t Input edges:", indent);
        (void)get_atom_oterm_set(in_edges, indent);
        RTM_DBG::msg(STAR_LINE, indent);
        RTM_DBG::msg("%s\t Output edges:", indent);
        (void)get_atom_oterm_set(out_edges, indent);
        RTM_DBG::msg(STAR_LINE, indent);
        RTM_DBG::msg("%s\t Feedback-type edges:", indent);
        (void)get_atom_oterm_set(fb_edges, indent);
        RTM_DBG::msg(STAR_LINE, indent);
    }

    // The visitor (and its manager) outlives every diagram declared after it.
    RTM_INIT_COND_BDD_VISITOR<BDD_KBDD> visitor;
    visitor.set_debug_verbose(m_debug);
    RTM_INIT_COND_BDD_VISITOR<BDD_KBDD>::VALUE_MAP support, outputs;
    // Input terms and feedback terms go into the same support map, so the functions built from it
    // can depend on both. The feedback terms are unknowns to be solved for, just like the inputs.
    if (!visitor.build_oterm_support_map(get_atom_oterm_vec(in_edges), support)) return false;
    if (!visitor.build_oterm_support_map(get_atom_oterm_vec(fb_edges), support)) return false;
    if (m_debug && l_channel()) RTM_DBG::msg("\n\n");
    if (!visitor.dfs_visit_output_oterms(visit_list, support, outputs)) return false;
    // True is the neutral start of a conjunction: each required output value can only narrow the
    // set of solutions.
    BDD_KBDD product = visitor.get_true();
    visitor.build_product_bdd_from_map(product, outputs, output);
    if (CFG::RTM_BDD_PRINT_TRUTH_ASSIGNMENT.m_value) {
        RTM_DBG::msg("%s\t %%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%", indent);
        RTM_DBG::msg("%s", product.print_truth_assignment().c_str());
        RTM_DBG::msg("%s\t %%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%", indent);
    }
    // Fails when no input values meet all requirements at once. If one output is a, another is NOT
    // a, and both must be High, the product is false. No queue has been written at that point.
    if (!visitor.extract_sat_assignment(product, support, result)) {
        if (dbg) RTM_DBG::msg(" ** FAILED TO FIND A SATISFYING ASSIGNMENT!!! **");
        return false;
    }
    if (dbg) {
        RTM_DBG::msg("----------------------------------------------");
        RTM_DBG::msg(" ** Dump output map: **");
        l_dump_oterm_map(output, indent);
        RTM_DBG::msg(" ** Dump input map: **");
        l_dump_oterm_map(result, indent);
        RTM_DBG::msg("----------------------------------------------");
        RTM_DBG::msg("%s ** Setting power_up on queues: **", indent);
    }
    // The values of the feedback-type terms are not written anywhere.
    update_power_up_states(result, in_edges, edge_states, false, indent);

    // Only the input edges received registers, so only they are checked. As in the forward move,
    // the queues already hold the new values when this turns out false.
    const bool legal = ble_ff_no_ic_check(result, in_edges);
    // The mark depends on the assignment that was chosen: if it contains a High, the node stays
    // unmarked even where all-Low inputs would also have met the required outputs.
    if (legal && trivial_allowed && zero_output && is_zero_map(result)) {
        if (dbg) RTM_DBG::msg("%s ** Found TRIVIAL power_up solution for rdg node %d: **", indent, node_id);
        trivial.insert(node_id);
    }
    if (m_debug && l_channel()) RTM_DBG::msg("\n\n");
    return legal;
}
