// The serial dual-graph builder, the emitter/accepter-set search, the
// edge-creation parameters and the variable-latency flags of new nodes.
#include "rtm/dual_graph/rtm_dual_graph_builder.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <exception>
#include <string>

#include "host/cdb/cdb_atom.h"
#include "host/cdb/cdb_atom_iter.h"
#include "host/cut/cut_atom_util.h"
#include "host/fio/fio_path.h"
#include "host/gen/gen_profile_bins.h"
#include "host/msg/msg.h"
#include "host/tdb/tdb_netlist.h"
#include "rtm/flow/rtm_add_pipelining.h"
#include "rtm/config/rtm_assert.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_dbg.h"
#include "rtm/restrictions/rtm_dont_touch.h"
#include "rtm/netlist/rtm_drix_slot.h"
#include "rtm/config/rtm_file_init.h"
#include "rtm/config/rtm_ksf.h"
#include "rtm/config/rtm_misc.h"
#include "rtm/netlist/rtm_netlist.h"
#include "rtm/netlist/rtm_node_capacity.h"
#include "rtm/dual_graph/rtm_skip.h"
#include "rtm/config/rtm_stats.h"
#include "rtm/restrictions/rtm_synchronizer.h"
#include "rtm/hold/rtm_variable_latency.h"
#include "rtm/hold/rtm_vlat_info.h"

// Builds the dual graph from a netlist view, one region at a time. The serial flow fills per-node
// and per-edge flag arrays, then visits the keeper sites in ascending id and runs a two-way
// depth-first search from each role that no earlier search covered. The slots met on the driving
// side (emitters) and receiving side (accepters) become incoming and outgoing edges of one new
// graph node, which then gets its latency kinds and don't-touch records. The search hands its
// visited ids to the finishing step through a member vector and predicts the id of the node about
// to be made, so search, edge creation, node creation and finishing must keep this order. Edge
// parameters, latency kinds and region finishing are separate functions fed by an environment
// record or explicit arguments.
RTM_FILE_INIT();

// An internal error with a given expression text.
#define RTM_DGB_CHECK(cond, text)                                                                                      \
    ((cond) ? static_cast<void>(0) : MSG_INTERNAL_ERROR::report(text, "RTM", __FILE__, __LINE__))

namespace {
using TRAVERSAL_MODE = RTM_DUAL_GRAPH_COMMON::TRAVERSAL_MODE;
constexpr TRAVERSAL_MODE FORWARD = RTM_DUAL_GRAPH_COMMON::FORWARD_TRAVERSAL;
constexpr TRAVERSAL_MODE BACKWARD = RTM_DUAL_GRAPH_COMMON::BACKWARD_TRAVERSAL;

bool l_level2() { return MSG_D::debug_messages_enabled("RTM", 2); }
bool l_dump2() { return RTM_CFG::RTM_ENABLE_DUAL_GRAPH_GEN_DUMP2.m_value; }
bool l_dump2_level2() { return l_dump2() && l_level2(); }
bool l_dont_touch_verbose() { return RTM_CFG::RTM_DONT_TOUCH_VERBOSE.m_value && l_level2(); }

// Any value other than FORWARD gives FORWARD, so this is a true inverse just for the two modes
// that push_node admits.
TRAVERSAL_MODE l_opposite(TRAVERSAL_MODE mode) { return mode == FORWARD ? BACKWARD : FORWARD; }

int l_view_node_count(const RNL_NETLIST& view)
{
    // The result is used as an exclusive upper bound for ids and as an array size, not as a tally
    // of live nodes: ids below it may be free, which is why the loops test each handle. A view
    // without a host netlist counts as 0.
    if (view.is_rtm_based()) return view.get_rtm_netlist()->get_num_nodes();
    return view.get_tdb_netlist() == nullptr ? 0 : view.get_tdb_netlist()->get_node_count();
}

int l_view_edge_count(const RNL_NETLIST& view)
{
    if (view.is_rtm_based()) return view.get_rtm_netlist()->get_num_edges();
    return view.get_tdb_netlist() == nullptr ? 0 : view.get_tdb_netlist()->get_edge_count();
}

// The view's edge of an id; an absent handle for a free id.
RNL_EDGE_P l_find_edge(const RNL_NETLIST& view, int id)
{
    // Unlike the two counts above, this does not test for an absent host netlist. The loop in
    // fill_build_flags is bounded by the edge count, which is 0 in that case, so the call is not
    // reached then.
    if (view.is_rtm_based()) return RNL_EDGE_P(view.get_rtm_netlist()->find_edge(id));
    return RNL_EDGE_P(static_cast<const TDB_EDGE*>(view.get_tdb_netlist()->get_edge(id)));
}

// The host timing node behind a view node: itself in a host view, the
// mirrored node of a host-backed retiming node, else null.
const TDB_NODE* l_host_node(RNL_NODE_P node, const RNL_NETLIST& view)
{
    // The null test must come first, since the next line already asks the handle for its kind. A
    // retiming node without a host counterpart gives null as well, and callers treat both the same
    // way.
    if (!node) return nullptr;
    if (!node.is_rtm()) return node.get_tdb_node();
    const RTM_NODE* rtm_node = node.get_rtm_node();
    return rtm_node->is_tdb_backed() ? rtm_node->get_tdb_node(view.get_tdb_netlist()) : nullptr;
}

// A build flag; an id beyond the array means the netlist changed after the
// flags were filled.
unsigned char l_flag(const RTM_BUILD_FLAGS& flags, int id)
{
    // The arrays are sized once, in the builder's constructor. With 100 flags, id 99 is the last
    // one accepted and id 100 is reported, as is any negative id.
    if (id < 0 || static_cast<size_t>(id) >= flags.size())
        MSG_INTERNAL_ERROR::report_varg("RTM", __FILE__, __LINE__, "build flag index %d outside [0, %zu)", id,
                                        flags.size());
    return flags[static_cast<size_t>(id)];
}

bool l_bit(const KTL_BOOL_VECTOR& bits, int id)
{
    RTM_DGB_CHECK(id >= 0 && static_cast<unsigned int>(id) < bits.size(), "id < bits.size()");
    return bits[static_cast<unsigned int>(id)];
}

// A null keeper counts as holding no register, so an empty slot ends up with count 0. Latches
// count like registers.
bool l_holds_register(RNL_NODE_P keeper) { return keeper && keeper.is_reg_or_latch(); }

std::string l_node_name(RNL_NODE_P node, const RNL_NETLIST* view)
{
    return node ? node.get_string_name(view) : std::string("<null>");
}

// Removes the useless-node reasons from a slot's record, and the record when
// nothing is left. False when the slot has no record; `left` is the text of
// what remains ("removed" when the record went).
bool l_clear_useless_dont_touch(RTM_DONT_TOUCH_MGR& dont_touch_mgr, int slot_id, const RTM_DRIX_SLOT_MGR& mgr,
                                std::string& left)
{
    // The record is looked up only after its existence is known. On this early exit `left` keeps
    // its old value, so callers may read it only after a true result.
    if (!dont_touch_mgr.dont_touch_exists(slot_id)) return false;
    RTM_DONT_TOUCH* dt = dont_touch_mgr.get_dont_touch(slot_id);
    RTM_ASSERT(dt);
    // Just these two reasons are dropped. A slot that is also fixed for another reason keeps its
    // record and stays fixed, and `left` then describes what is still in force.
    dt->m_types.reset(RTM_DONT_TOUCH::DT_USELESS);
    dt->m_types.reset(RTM_DONT_TOUCH::DT_USELESS_NODE);
    if (dont_touch_mgr.remove_dont_touch_if_empty(*dt))
        left = "removed";
    else
        left = dt->get_string(mgr, nullptr, nullptr, false);
    return true;
}

}  // namespace

// =============================================================================
// Context
// =============================================================================

const RNL_NETLIST* RTM_DUAL_GRAPH_ENV::rnl_netlist() const { return m_drix_slot_mgr.rnl_netlist(); }

// =============================================================================
// Search stack
// =============================================================================

void RTM_DUAL_GRAPH_COMMON::BACKTRACK_STACK::push_node(RNL_NODE_P node, const RNL_NETLIST* netlist, TRAVERSAL_MODE mode,
                                                       bool boundary)
{
    BACKTRACK_STACK_ELEMENT element;
    element.m_node = node;
    element.m_mode = mode;
    RTM_DGB_CHECK(element.m_node, "m_node");
    RTM_DGB_CHECK(element.m_mode == FORWARD_TRAVERSAL || element.m_mode == BACKWARD_TRAVERSAL,
                  "m_mode == FORWARD_TRAVERSAL || m_mode == BACKWARD_TRAVERSAL");
    // An inner node gets both iterator pairs, because a region contains everything that drives or
    // is driven by its logic. A boundary slot gets only the pair for its mode: the other side of
    // the register belongs to another region. The search relies on the pair left untouched here
    // counting as exhausted; filling it would let the walk run through the register and merge two
    // regions.
    if (!boundary || mode == FORWARD_TRAVERSAL) {
        const RNL_EDGE_RANGE range = node.fanouts(netlist);
        element.m_fanout_it = range.first;
        element.m_fanout_end = range.second;
    }
    if (!boundary || mode == BACKWARD_TRAVERSAL) {
        const RNL_EDGE_RANGE range = node.synch_edges(netlist);
        element.m_synch_it = range.first;
        element.m_synch_end = range.second;
    }
    if (l_dump2()) RTM_DBG::msg("push %s %d", boundary ? "boundary" : "", node.get_debug_id());
    m_elements.push_back(element);
}

// =============================================================================
// Build flags and node sets
// =============================================================================

unsigned char RTM_DUAL_GRAPH_COMMON::get_useless_node_flag(RNL_NODE_P node, const RTM_SKIP& skip)
{
    // With the switch off every flag is 0, so useless nodes start searches and are walked like
    // others. l_get_vlat_type asks about them itself in exactly that setting.
    if (!RTM_CFG::RTM_SKIP_USELESS_NODES.m_value) return 0;
    return skip.is_useless_node(node) ? 1 : 0;
}

// Evaluates the skip rules once per edge, so that the search and the minimum-register test can
// read a byte instead of repeating the queries each time they meet the edge. The flags hold only
// yes or no; code that needs the reason repeats the query for flagged edges.
void RTM_DUAL_GRAPH_COMMON::set_edge_build_flags(RNL_EDGE_P edge, const RTM_DUAL_GRAPH_ENV& env)
{
    const RNL_NETLIST* view = env.rnl_netlist();
    const int id = edge.get_debug_id();
    l_flag(env.m_is_non_retimable_edge, id);  // range check for all five arrays
    const size_t i = static_cast<size_t>(id);
    const bool non_retimable = edge.is_rtm() ? RTM_SKIP::is_non_retimable_edge<const RTM_EDGE*, RTM_NETLIST>(
                                                   edge.get_rtm_edge(), view->get_rtm_netlist())
                                             : RTM_SKIP::is_non_retimable_edge<const TDB_EDGE*, TDB_NETLIST>(
                                                   edge.get_tdb_edge(), view->get_tdb_netlist());
    env.m_is_non_retimable_edge.at(i) = non_retimable ? 1 : 0;
    env.m_is_scc_edge.at(i) = (edge.get_flags() & TDB_EDGE_FLAG_SCC) != 0 ? 1 : 0;
    // The null pointers say that the reason is not wanted here. The search calls the same rule
    // again with a place for the reason and asserts that the answer is still a skip, so the rule's
    // inputs must not change between filling and searching.
    env.m_should_skip_edge_for_dual_graph.at(i) =
        env.m_skip.should_skip_edge_for_dual_graph_building<RNL_EDGE_P>(edge, nullptr, nullptr) ? 1 : 0;
    // The four literal arguments must stay the same as in
    // l_is_reg_with_vlat_or_constant_edge_one_dir, which repeats this query for flagged edges.
    // With different arguments the flag would filter for another question than the one asked
    // there.
    env.m_should_skip_edge_helper.at(i) =
        env.m_skip.should_skip_edge_helper(edge, true, true, false, false, nullptr, nullptr) ? 1 : 0;
}

void RTM_DUAL_GRAPH_COMMON::initialize_node_sets(KTL_HASH_SET_LITE<int, KTL_OPS<int, void>>* set,
                                                 const RNL_NETLIST& netlist)
{
    RTM_DGB_CHECK(set != nullptr, "set");
    // Old contents are dropped, so the result depends only on the netlist and the switches. Nodes
    // without a host node or without an output terminal are left out, since the rules below judge
    // the atom behind the terminal.
    set->clear();
    const bool verbose = l_dont_touch_verbose();
    const int num_nodes = l_view_node_count(netlist);
    for (int id = 0; id < num_nodes; ++id) {
        const RNL_NODE_P node = netlist.find_node(id);
        if (!node) continue;
        if (l_host_node(node, netlist) == nullptr) continue;
        const CDB_ATOM_OTERM* oterm = node.get_oterm();
        if (oterm == nullptr) continue;
        const CDB_ATOM_NODE* atom = oterm->get_my_node();
        RTM_ASSERT(atom != nullptr);

        bool mark = false;
        if (CUT_DRIX_UTIL::is_a_mac(atom) && !RTM_CFG::RTM_RETIME_DSPS.m_value) {
            mark = true;
            if (verbose)
                RTM_DBG::msg("RNL Node %d:%s is associated with a DSP oterm... marked as don't touch", id,
                             node.get_string_name(&netlist).c_str());
        }
        // RTM_RETIME_ALL_RAMS on bypasses this whole block, whatever the two narrower switches
        // say.
        if (atom->is_lutram() && !RTM_CFG::RTM_RETIME_ALL_RAMS.m_value) {
            const bool is_rom = CUT_DRIX_UTIL::is_lutram_intrinsic_rom(atom);
            if (is_rom && !RTM_CFG::RTM_RETIME_ROMS.m_value) {
                mark = true;
                if (verbose)
                    RTM_DBG::msg("RNL Node %d:%s is associated with a lutram ROM oterm... marked as don't touch", id,
                                 node.get_string_name(&netlist).c_str());
            } else if ((!is_rom || RTM_CFG::RTM_RETIME_ROMS.m_value) && !RTM_CFG::RTM_RETIME_RAMS.m_value) {
                mark = true;
                if (verbose)
                    RTM_DBG::msg("RNL Node %d:%s is associated with a lutram RAM oterm... marked as don't touch", id,
                                 node.get_string_name(&netlist).c_str());
            }
        }
        // This rule is independent of the ones above: with the switch on, everything except a
        // simple flip-flop is marked, including atoms the earlier rules let pass.
        if (RTM_CFG::RTM_NO_RETIME_ACROSS_LOGIC.m_value &&
            !(atom->is_ff() && CUT_DRIX_UTIL::is_ff_atom_a_simple_ff(atom))) {
            mark = true;
            if (verbose)
                RTM_DBG::msg("RNL Node %d:%s is not simple ff atom oterm... marked as don't touch", id,
                             node.get_string_name(&netlist).c_str());
        }
        // Several rules may match one node. Each can log its own message, but the id goes in once,
        // here.
        if (mark) set->insert(id);
    }
}

// =============================================================================
// Edge-creation parameters
// =============================================================================

void PARAMS_FOR_EDGE_CREATION::figure_out_non_drix_slot_fields(RNL_NODE_P keeper, const RTM_DUAL_GRAPH_ENV& env)
{
    // Works on locals and writes the three fields at the end. The steps are ordered: the minimum
    // comes from the first matching rule, count and capacity from the keeper, then add-pipelining
    // may raise all three, and early retiming may raise the minimum last, so nothing undoes it.
    // The slot id must be set beforehand, because most rules depend on it. The results must fit
    // the 0 to 127 range that create_edge demands.
    const RTM_DRIX_SLOT_MGR& mgr = env.m_drix_slot_mgr;
    const RNL_NETLIST* view = env.rnl_netlist();
    const int slot_id = m_drix_slot_id;
    const bool holds_register = l_holds_register(keeper);

    // 1. The keeper type recorded for the slot's keeper.
    RTM_NODE_TYPE keeper_type = RTM_NODE_TYPE_UNKNOWN;
    // A slot id of -1, or a slot with no recorded keeper, leaves the type UNKNOWN. That switches
    // off steps 5 and 6, both of which require a flip-flop. The -1 test also has to precede the
    // cast to unsigned.
    if (slot_id != -1 && mgr.anchor_to_keeper().exists(static_cast<unsigned int>(slot_id)))
        keeper_type = mgr.get_drix_type(RTM_DRIX_NODE_TRAIT_ANCHOR, view->find_node(slot_id));

    // 2. Minimum: the first rule that applies.
    int min_reg = 0;
    // The synchronizer rule wins over all others in this chain and is the one that sets a
    // configured minimum without looking at whether the slot holds a register now.
    if (env.m_synchronizer.is_synchronizer_slot(slot_id)) {
        min_reg = RTM_CFG::RTM_MIN_REG_PER_VARIABLE_LATENCY_SLOT.m_value;
    } else if (env.m_synchronizer.is_ct_source_slot(slot_id)) {
        // The minimum equals the present count: a slot holding a register gets 1, so the register
        // must stay, and an empty slot gets 0. The next two rules use the same pattern.
        min_reg = holds_register ? 1 : 0;
    } else if (RTM_CFG::RTM_VARIABLE_LATENCY_EXTENDED_CUT_TRANSFERS.m_value && keeper &&
               (env.m_variable_latency.is_input_vlat_extended_cut(mgr.get_anchor_node_from_keeper_site(keeper)) ||
                env.m_variable_latency.is_output_vlat_extended_cut(mgr.get_anchor_node_from_keeper_site(keeper)))) {
        // The keeper test in this condition comes before the two anchor lookups, so they are not
        // made for a null keeper.
        min_reg = holds_register ? 1 : 0;
    } else if (RTM_CFG::RTM_MIN_REG_FOR_ALL_VLAT_OR_DEADEND_EDGES.m_value &&
               l_is_reg_with_vlat_or_constant_edge(keeper, slot_id, view, env.m_should_skip_edge_for_dual_graph,
                                                   env.m_should_skip_edge_helper, &env.m_skip, mgr)) {
        min_reg = holds_register ? 1 : 0;
    } else {
        // The general rule, reached when no special case matched; it also takes into account
        // whether this is early retiming.
        min_reg = rtm_get_node_min_reg(keeper, slot_id, mgr, env.m_is_in_early_rtm);
    }

    // 3., 4.
    int count = holds_register ? 1 : 0;
    int capacity = static_cast<int>(mgr.get_reg_capacity(RTM_DRIX_NODE_TRAIT_KEEPER, keeper, env.m_node_capacity));

    // 5. Add-pipelining: the group's stages come on top of the register.
    if (RTM_CFG::RTM_SUPPORT_ADD_PIPELINING.m_value && !env.m_is_for_prediction && !env.m_is_for_depopulation &&
        keeper_type == RTM_NODE_TYPE_FF) {
        const ADD_PIPELINING_MGR* add_pipelining_mgr = env.m_add_pipelining_mgr;
        // The manager is required only inside this block. Prediction and depopulation builds, and
        // builds with the feature off, may pass none.
        RTM_ASSERT(add_pipelining_mgr);
        const TDB_NODE* tdb_node = l_host_node(keeper, *view);
        const CDB_ATOM_NODE* atom =
            tdb_node == nullptr ? nullptr : tdb_get_atom_from_node(view->get_tdb_netlist(), tdb_node);
        int assignment = 0;
        // A host atom is needed to look up the setting by instance name, and it must be
        // modifiable, since stages are to be added around it. A missing or non-positive assignment
        // leaves all three values as computed so far.
        if (atom != nullptr && atom->is_modifiable() &&
            RTM_KSF::get_node_int_option(atom->get_instance_name(), ACF_ADD_PIPELINING, assignment) && assignment > 0) {
            const std::string group = ADD_PIPELINING_MGR::get_group_name(atom->get_instance_name());
            const RTM_DRIX_SLOT slot = mgr.get_slot_from_slot_id(slot_id);
            if (slot.get_type() == RTM_NODE_TYPE_FF) {
                RTM_DGB_CHECK(slot.is_rtm_invariant_oterm(), "is_rtm_invariant_oterm()");
                const unsigned int port_type = slot.get_invariant_oterm().m_type;
                // Slots on a clock-enable loop or a feedback output are left alone, as are slots
                // that hold no register. From here on the count is therefore exactly 1.
                if (port_type != RTM_INVARIANT_OTERM::ce_loop_type && port_type != RTM_INVARIANT_OTERM::qfbk_type &&
                    holds_register) {
                    const int group_value = add_pipelining_mgr->get_group_value(group);
                    std::string host_name;
                    tdb_node->get_string_name(host_name);
                    RTM_DBG::msg("Found add_pipelining ksf %d on %s; add_pipelining group = %s; group value = %d",
                                 assignment, host_name.c_str(), group.c_str(), group_value);
                    // A group value of 0 or less adds no stage.
                    count += std::max(group_value, 0);
                    // Keeps count within capacity. With one register, a group value of 3 and
                    // capacity 1, the count becomes 4 and the capacity follows to 4; a capacity of
                    // 6 would stay 6. As the count starts at 1, a group value of 126 is the
                    // largest that still fits the limit of 127.
                    capacity = std::max(capacity, count);
                    // At least one register has to stay. The exception is fixed depth outside
                    // early retiming, where the minimum from step 2 is kept.
                    if (!(RTM_CFG::RTM_ADD_PIPELINING_FIXED_DEPTH.m_value && !env.m_is_in_early_rtm)) min_reg = 1;
                }
            }
        }
    }

    // 6. Early retiming keeps flip-flops it cannot rebuild elsewhere.
    if (keeper_type == RTM_NODE_TYPE_FF && env.m_is_in_early_rtm) {
        // A keeper of flip-flop type must have an atom here, because the tests below read its
        // properties.
        const CDB_ATOM_NODE* atom = view->get_atom_from_node(keeper);
        RTM_ASSERT(atom);
        // The first test covers flip-flops that are outside a LAB or have an asynchronous clear;
        // no switch relaxes it. The second covers a clock enable or a synchronous clear, and each
        // is relaxed by its own demux switch: with RTM_EARLY_RETIMING_DEMUX_ENA on, an enable
        // alone no longer forces the minimum to 1.
        if (!rtm_atom_is_lab_ff(atom) || rtm_has_asynch_clear(atom))
            min_reg = 1;
        else if ((!RTM_CFG::RTM_EARLY_RETIMING_DEMUX_ENA.m_value && rtm_ff_has_enable(atom)) ||
                 (!RTM_CFG::RTM_EARLY_RETIMING_DEMUX_SCLR.m_value && rtm_ff_has_synch_clear(atom)))
            min_reg = 1;
    }

    m_count = count;
    m_capacity = capacity;
    m_min = min_reg;
}

unsigned int RTM_DUAL_GRAPH_COMMON::create_or_find_edge_in_graph(RNL_NODE_P keeper, RTM_DUAL_GRAPH& rdg,
                                                                 const RTM_DUAL_GRAPH_ENV& env)
{
    // A slot between two regions is met twice, as accepter of the upstream one and as emitter of
    // the downstream one. The first meeting creates the edge and the second must find it, because
    // create_edge refuses a second edge for a slot. The parameters are computed only on the first
    // meeting.
    const int slot_id = env.m_drix_slot_mgr.get_id_from_keeper_site(keeper);
    if (slot_id != -1) {
        const int existing = rdg.find_edge(slot_id);
        if (existing != -1) return static_cast<unsigned int>(existing);
    }
    PARAMS_FOR_EDGE_CREATION params;
    params.m_drix_slot_id = slot_id;
    params.m_is_valid = true;
    params.figure_out_non_drix_slot_fields(keeper, env);
    return rdg.create_edge(params);
}

unsigned int RTM_DUAL_GRAPH_COMMON::create_or_find_edge_in_graph(RNL_NODE_P, const PARAMS_FOR_EDGE_CREATION& params,
                                                                 RTM_DUAL_GRAPH& rdg)
{
    // For callers that computed the parameters beforehand; the keeper is not consulted. If the
    // slot already has an edge, that edge keeps its own count, capacity and minimum and `params`
    // is dropped. Slot id -1 cannot be looked up and goes straight to creation.
    if (params.m_drix_slot_id == -1) return rdg.create_edge(params);
    const int existing = rdg.find_edge(params.m_drix_slot_id);
    if (existing != -1) return static_cast<unsigned int>(existing);
    return rdg.create_edge(params);
}

// =============================================================================
// Region finishing shared by both flows
// =============================================================================

void RTM_DUAL_GRAPH_COMMON::finish_region_dont_touches(RDG_NODE_ID rdg_node_id, bool has_emitters, bool has_accepters,
                                                       RTM_DUAL_GRAPH& rdg, RTM_DONT_TOUCH_MGR& dont_touch_mgr,
                                                       const RTM_DRIX_SLOT_MGR& drix_slot_mgr)
{
    // Must run after the node's latency kinds are set, because the two halves of this function
    // treat the node in opposite ways: an ordinary one-sided region may be fixed as a constant,
    // while a variable-latency region has restrictions removed.
    const bool verbose = l_dont_touch_verbose();
    const RDG_NODE& node = rdg.get_node(rdg_node_id);
    if (!node.is_variable_latency()) {
        // A region without drivers has nothing to move registers from, and one without receivers
        // has nowhere to move them, so either missing side is enough.
        if (!RTM_CFG::RTM_RETIME_CONSTANTS.m_value && (!has_accepters || !has_emitters)) {
            dont_touch_mgr.add_constant(rdg_node_id);
            if (verbose)
                RTM_DBG::msg("Add CONSTANT DT for RDG node %u because of RTM_RETIME_CONSTANTS=off", rdg_node_id);
        } else if (!RTM_CFG::RTM_RETIME_OUTPUT_CONSTANTS.m_value && node.out_edges_empty() &&
                   !l_fed_by_ram_or_dsp_buried_slot(node, rdg, drix_slot_mgr) && (!has_emitters || !has_accepters)) {
            // A one-sided region gets here only when RTM_RETIME_CONSTANTS is on. This rule is
            // narrower: the outgoing side must be empty, and a region fed by a RAM or DSP slot is
            // exempt.
            dont_touch_mgr.add_constant(rdg_node_id);
            if (verbose)
                RTM_DBG::msg("Add CONSTANT DT for RDG node %u because of RTM_RETIME_OUTPUT_CONSTANTS=off", rdg_node_id);
        }
        // Ordinary nodes stop here, so useless-node reasons on their slots stay in force.
        return;
    }
    // A variable-latency node keeps its slots movable: useless-node reasons
    // on them are dropped.
    std::vector<unsigned int> edges;
    for (unsigned int o = node.in_begin(); o < node.in_end(); ++o)
        edges.push_back(rdg.get_combined_edge_from_offset(o));
    for (unsigned int o = node.out_begin(); o < node.out_end(); ++o)
        edges.push_back(rdg.get_combined_edge_from_offset(o));
    // A slot that loops from the region back to itself appears in both ranges. The second pass
    // does no harm: either the record is already gone, or the two reasons are already cleared and
    // clearing them again changes nothing.
    for (unsigned int edge_id : edges) {
        const int slot_id = rdg.get_edge(edge_id).get_drix_slot_id();
        std::string left;
        if (!l_clear_useless_dont_touch(dont_touch_mgr, slot_id, drix_slot_mgr, left)) continue;
        if (verbose)
            RTM_DBG::msg("vlat rdg_node %d has USELESS DT on %s: %s", static_cast<int>(rdg_node_id),
                         drix_slot_mgr.get_slot_from_slot_id(slot_id).get_detailed_string(drix_slot_mgr).c_str(),
                         left.c_str());
    }
}

// =============================================================================
// Variable-latency kinds and flags
// =============================================================================

VLAT_TYPE l_get_vlat_type(RNL_EDGE_P edge, RTM_DUAL_GRAPH_COMMON::TRAVERSAL_MODE mode, const RTM_SKIP& skip,
                          const RTM_DRIX_SLOT_MGR& drix_slot_mgr)
{
    const RNL_NETLIST* view = drix_slot_mgr.rnl_netlist();
    const bool forward = mode == FORWARD;
    // A cut edge is seen from both of its regions. The upstream region reaches it walking forward,
    // so the latency is at its output; the downstream region reaches it walking backward, so it is
    // at its input. MAX_VLAT as the result means the region gets no mark from this edge.
    const VLAT_TYPE default_kind = forward ? OUT_VLAT : IN_VLAT;

    if (!RTM_CFG::RTM_SKIP_USELESS_NODES.m_value) {
        // This is the end the walk comes from, not the one it is heading for. With the switch off
        // useless nodes are walked like others, and this test keeps a cut edge at such a node from
        // marking the region.
        const RNL_NODE_P end = forward ? edge.get_src_node(view) : edge.get_dst_node(view);
        if (end && skip.is_useless_node(end)) {
            if (RTM_CFG::RTM_VARIABLE_LATENCY_VERBOSE.m_value && l_level2())
                RTM_DBG::msg("src/dst skipped; not marking %s -> %s as vlat",
                             l_node_name(edge.get_src_node(view), view).c_str(),
                             l_node_name(edge.get_dst_node(view), view).c_str());
            return MAX_VLAT;
        }
    }
    if (!RTM_CFG::RTM_ENABLE_SH_OF_DUAL_CLOCK_RAMS.m_value) return default_kind;

    const RTM_RAM_MODE ram_mode = rtm_get_ram_mode(edge, drix_slot_mgr);
    // Unsupported modes leave before the host edge is demanded. The classification below works on
    // host timing edges, so from here on a missing one is an internal error.
    if (ram_mode == RTM_RAM_MODE_UNSUPPORTED) return MAX_VLAT;
    const TDB_EDGE* tdb_edge = edge.get_tdb_edge(view);
    RTM_ASSERT(tdb_edge != nullptr);
    switch (ram_mode) {
        case RTM_RAM_MODE_SIMPLE_DUAL_PORT_RW_CLKS_Z20A:
            // The write side and the read side of one memory get different kinds: the upstream
            // region, walking forward, gets RAM_WRITE_VLAT and the downstream region, walking
            // backward, RAM_READ_VLAT. The read-to-write test on the next line marks neither
            // region.
            if (rtm_is_write_to_read_edge(tdb_edge, drix_slot_mgr)) return forward ? RAM_WRITE_VLAT : RAM_READ_VLAT;
            if (rtm_is_read_to_write_edge(tdb_edge, drix_slot_mgr)) return MAX_VLAT;
            return default_kind;
        case RTM_RAM_MODE_SIMPLE_DUAL_PORT_RW_CLKS_LUTRAM:
            if (rtm_is_write_to_read_edge(tdb_edge, drix_slot_mgr)) return forward ? RAM_WRITE_VLAT : RAM_READ_VLAT;
            return default_kind;
        case RTM_RAM_MODE_SIMPLE_DUAL_PORT_IO_CLKS_Z20A:
        case RTM_RAM_MODE_TRUE_DUAL_PORT_IO_CLKS_Z20A:
            // Edges from the output side to the input side mark nothing; the remaining cut edges
            // of these modes are treated like ordinary ones.
            if (rtm_is_output_to_input_edge(tdb_edge, drix_slot_mgr)) return MAX_VLAT;
            return default_kind;
        case RTM_RAM_MODE_SIMPLE_DUAL_PORT_IO_CLKS_LUTRAM:
            return default_kind;
        case RTM_RAM_MODE_SIMPLE_DUAL_PORT_IO_CLKS_LUTRAM_PACKED_OREG:
            if (rtm_is_read_to_write_edge(tdb_edge, drix_slot_mgr)) return MAX_VLAT;
            return default_kind;
        case RTM_RAM_MODE_TRUE_DUAL_PORT_AB_CLKS_Z20A:
            // The one case where the two directions differ in whether they mark at all: the
            // upstream region stays unmarked and only the downstream one gets the read kind.
            if (rtm_is_buried_to_buried_edge(tdb_edge, drix_slot_mgr)) return forward ? MAX_VLAT : RAM_READ_VLAT;
            return default_kind;
        case RTM_RAM_MODE_UNSUPPORTED:
            // Already returned above; leaving the switch gives the same MAX_VLAT answer.
            break;
    }
    return MAX_VLAT;
}

void l_update_vlat_info_for_terminal(RTM_VLAT_INFO* vlat_info, const RDG_NODE& rdg_node, RNL_EDGE_P edge,
                                     VLAT_TYPE kind)
{
    RTM_ASSERT(vlat_info);
    const RNL_EDGE_P rnl_edge = edge;
    RTM_ASSERT(rnl_edge);
    // The caller must set the node's input or output kind before recording the edge. Calling this
    // first would fail here.
    RTM_ASSERT(rdg_node.is_variable_latency_type(IN_VLAT) || rdg_node.is_variable_latency_type(OUT_VLAT));
    vlat_info->find_reachable_keepers(edge, rdg_node.get_id(), kind);
}

template <class IDS>
void l_check_if_variable_latency_terminal(RDG_NODE* rdg_node, RTM_VLAT_INFO* vlat_info, const IDS& emitters,
                                          const IDS& accepters, const RTM_DONT_TOUCH_MGR& dont_touch_mgr,
                                          const RTM_DRIX_SLOT_MGR& drix_slot_mgr, bool input_side)
{
    // Marks a region whose slots on one side are terminals or DDIO cells that may still move. It
    // judges one side per call, so callers run it twice, once with each value of `input_side`. The
    // node must exist already, since flags are set on it directly.
    RTM_ASSERT(rdg_node);
    // The output side looks at the accepters of a node that has emitters,
    // the input side at the emitters of a node that has accepters.
    if (input_side ? accepters.empty() : emitters.empty()) return;
    const IDS& keepers = input_side ? emitters : accepters;
    const RNL_NETLIST* view = drix_slot_mgr.rnl_netlist();
    const VLAT_TYPE kind = input_side ? IN_VLAT : OUT_VLAT;
    for (const int id : keepers) {
        const RNL_NODE_P keeper = view->find_node(id);
        const RTM_NODE_TYPE type = drix_slot_mgr.get_drix_type(RTM_DRIX_NODE_TRAIT_KEEPER, keeper);
        if (type != RTM_NODE_TYPE_BURIED && type != RTM_NODE_TYPE_I_TERMINAL && type != RTM_NODE_TYPE_O_TERMINAL &&
            type != RTM_NODE_TYPE_B_TERMINAL)
            continue;
        const int slot_id = drix_slot_mgr.get_id_from_keeper_site(keeper);
        // Of the buried slots only DDIO inputs and outputs count; terminals pass without an atom
        // check.
        if (type == RTM_NODE_TYPE_BURIED) {
            const CDB_ATOM_NODE* atom = view->get_atom_from_node(keeper);
            if (atom == nullptr || !(atom->is_ddio_in() || atom->is_ddio_out())) continue;
        }
        // A slot that is fixed itself, or whose node edges are fixed, cannot absorb a latency
        // change, so it does not make the region variable.
        if (dont_touch_mgr.is_dont_touch(slot_id) ||
            dont_touch_mgr.is_dont_touch_node_edges<RNL_NODE_P, RNL_NETLIST>(keeper, view))
            continue;
        rdg_node->set_variable_latency_type(kind);
        // These are the edges on the region's side of the slot: what an emitter drives, or what
        // feeds an accepter. The flag above is set and the assertion below is checked even when no
        // latency info is collected.
        const RNL_EDGE_RANGE range = input_side ? keeper.fanouts(view) : keeper.synch_edges(view);
        RNL_EDGE_ITER it = range.first;
        const RNL_EDGE_ITER end_it = range.second;
        RTM_ASSERT(it != end_it);
        if (vlat_info == nullptr) continue;
        for (; it != end_it; ++it) l_update_vlat_info_for_terminal(vlat_info, *rdg_node, *it, kind);
    }
}

// The template body is in this source file, so other sources can link only against the two
// instantiations here. A caller with another id container needs one more.
template void l_check_if_variable_latency_terminal<std::vector<int>>(RDG_NODE*, RTM_VLAT_INFO*, const std::vector<int>&,
                                                                     const std::vector<int>&, const RTM_DONT_TOUCH_MGR&,
                                                                     const RTM_DRIX_SLOT_MGR&, bool);
template void l_check_if_variable_latency_terminal<KTL_SMALL_VECTOR<int>>(RDG_NODE*, RTM_VLAT_INFO*,
                                                                          const KTL_SMALL_VECTOR<int>&,
                                                                          const KTL_SMALL_VECTOR<int>&,
                                                                          const RTM_DONT_TOUCH_MGR&,
                                                                          const RTM_DRIX_SLOT_MGR&, bool);

bool is_single_clock_ram_bridge_node(RNL_NODE_P node, const RTM_DRIX_SLOT_MGR& drix_slot_mgr)
{
    RTM_DGB_CHECK(RTM_CFG::RTM_ENABLE_VERY_HACKY_SH_OF_SINGLE_CLOCK_RAMS.m_value,
                  "RTM_CFG::RTM_ENABLE_VERY_HACKY_SH_OF_SINGLE_CLOCK_RAMS");
    const RNL_NETLIST* view = drix_slot_mgr.rnl_netlist();
    const RNL_EDGE_RANGE fanouts = node.fanouts(view);
    const RNL_EDGE_RANGE fanins = node.synch_edges(view);
    // Both lists must be known to be non-empty before the iterators are advanced, as stepping past
    // an end iterator is not allowed. The node qualifies only with exactly one edge on each side,
    // both of them single-clock RAM edges.
    if (fanouts.first == fanouts.second || fanins.first == fanins.second) return false;
    RNL_EDGE_ITER second_fanout = fanouts.first;
    ++second_fanout;
    RNL_EDGE_ITER second_fanin = fanins.first;
    ++second_fanin;
    if (second_fanout != fanouts.second || second_fanin != fanins.second) return false;
    return rtm_is_sc_ram_edge(*fanouts.first, drix_slot_mgr) && rtm_is_sc_ram_edge(*fanins.first, drix_slot_mgr);
}

bool l_fed_by_ram_or_dsp_buried_slot(const RDG_NODE& rdg_node, const RTM_DUAL_GRAPH& rdg,
                                     const RTM_DRIX_SLOT_MGR& drix_slot_mgr)
{
    // Answers for regions with exactly one incoming edge; with two drivers the result is false
    // even if both are RAMs.
    if (rdg_node.num_in_edges() != 1) return false;
    const RDG_EDGE& edge = rdg.get_edge(rdg.get_combined_edge_from_offset(rdg_node.in_begin()));
    const RNL_NETLIST* view = drix_slot_mgr.rnl_netlist();
    const int slot_id = edge.get_drix_slot_id();
    // The slot id on an edge may be -1 or lie outside the view, so it is range-checked before it
    // is used for a node lookup.
    if (slot_id < 0 || slot_id >= l_view_node_count(*view)) return false;
    const RNL_NODE_P anchor = view->find_node(slot_id);
    if (!anchor) return false;
    const RTM_NODE_TYPE type = drix_slot_mgr.get_drix_type(RTM_DRIX_NODE_TRAIT_ANCHOR, anchor);
    const CDB_ATOM_NODE* atom = view->get_atom_from_node(anchor);
    if (atom == nullptr) return false;
    if (type == RTM_NODE_TYPE_BURIED) return atom->is_ram() || atom->is_lutram() || CUT_DRIX_UTIL::is_a_mac(atom);
    if (type != RTM_NODE_TYPE_RE || !rtm_atom_is_lab_or_drix_ff(atom)) return false;
    // A routing register that only feeds LUT-RAM data or address inputs.
    const CDB_ATOM_OTERM* oterm = atom->get_output_term_by_type(DB_OPORT_REG_OUT);
    if (oterm == nullptr) return false;
    // One load on another port, or on an atom that is not a LUT-RAM, is enough to answer false. If
    // the flattened fanout is empty, nothing rejects the register and the answer is true.
    for (const CDB_ATOM_ITERM* iterm : cdb_fanout_flatten(oterm)) {
        const int port = iterm->get_port_type();
        if (port != 83 && port != 95) return false;
        if (iterm->get_my_node() == nullptr || !iterm->get_my_node()->is_lutram()) return false;
    }
    return true;
}

bool l_is_reg_with_vlat_or_constant_edge_one_dir(RNL_NODE_P reg, const RNL_NETLIST* netlist,
                                                 const RTM_BUILD_FLAGS& dual_graph_skip_flags,
                                                 const RTM_BUILD_FLAGS& skip_helper_flags, const RTM_SKIP* skip,
                                                 bool forward)
{
    // True if some edge in this direction is a variable-latency edge, or if all of them are dead
    // ends. With three dead-end fanouts the result is true; with two dead ends and one normal edge
    // it is false; one variable-latency edge decides for true at once.
    bool all_dead_end = true;
    const RNL_EDGE_RANGE range = forward ? reg.fanouts(netlist) : reg.synch_edges(netlist);
    for (RNL_EDGE_ITER it = range.first; it != range.second; ++it) {
        const RNL_EDGE_P edge = *it;
        const int id = edge.get_debug_id();
        // The flag is a cheap filter: only flagged edges pay for the full query that tells the
        // reason. A dead end moves on without clearing all_dead_end. An edge skipped for some
        // other reason falls through to the second rule.
        if (l_flag(dual_graph_skip_flags, id) != 0) {
            bool is_variable_latency = false;
            bool is_deadend = false;
            const bool skipped =
                skip->should_skip_edge_for_dual_graph_building<RNL_EDGE_P>(edge, &is_variable_latency, &is_deadend);
            if (skipped && is_variable_latency) return true;
            if (is_deadend) continue;
        }
        if (l_flag(skip_helper_flags, id) != 0) {
            bool is_variable_latency = false;
            const bool skipped =
                skip->should_skip_edge_helper(edge, true, true, false, false, &is_variable_latency, nullptr);
            if (skipped && is_variable_latency) return true;
        }
        // Reached for an edge that is neither variable-latency nor a dead end, so it carries real
        // timing and the direction is not dead.
        all_dead_end = false;
    }
    return all_dead_end;
}

bool l_is_reg_with_vlat_or_constant_edge(RNL_NODE_P reg, int slot_id, const RNL_NETLIST* netlist,
                                         const RTM_BUILD_FLAGS& dual_graph_skip_flags,
                                         const RTM_BUILD_FLAGS& skip_helper_flags, const RTM_SKIP* skip,
                                         const RTM_DRIX_SLOT_MGR& drix_slot_mgr)
{
    // These guards come first because later steps convert the slot id to unsigned and ask for its
    // recorded type, which needs a keeper entry. Only slots of type FF or RE can give true.
    if (!reg || !reg.is_reg() || slot_id == -1) return false;
    if (!drix_slot_mgr.anchor_to_keeper().exists(static_cast<unsigned int>(slot_id))) return false;
    const RTM_NODE_TYPE type = drix_slot_mgr.get_drix_type(RTM_DRIX_NODE_TRAIT_ANCHOR, netlist->find_node(slot_id));
    if (type != RTM_NODE_TYPE_FF && type != RTM_NODE_TYPE_RE) return false;

    const RNL_EDGE_RANGE fanins = reg.synch_edges(netlist);
    const RNL_EDGE_RANGE fanouts = reg.fanouts(netlist);
    // The tests run from cheap to expensive and stop at the first hit. A register with no fanin or
    // no fanout counts without any edge being looked at; otherwise one direction that is
    // variable-latency or entirely dead is enough.
    const bool answer = fanins.first == fanins.second || fanouts.first == fanouts.second ||
                        l_is_reg_with_vlat_or_constant_edge_one_dir(reg, netlist, dual_graph_skip_flags,
                                                                    skip_helper_flags, skip, true) ||
                        l_is_reg_with_vlat_or_constant_edge_one_dir(reg, netlist, dual_graph_skip_flags,
                                                                    skip_helper_flags, skip, false);
    // This block only checks and never changes the answer. Locked, unmodifiable, latch and
    // carry-chain cases are exempt, as is the reentrant test flow.
    if (answer && !RTM_CFG::RTM_DISABLE_VLAT_DEPOP_CHECK.m_value && RTM_CFG::RTM_DEPOP_SANITY_CHECKS.m_value) {
        // Depopulation must not meet a movable placeholder register here.
        const RTM_DRIX_SLOT slot = drix_slot_mgr.get_slot_from_slot_id(slot_id);
        const CDB_ATOM_NODE* atom = slot.get_atom_node(drix_slot_mgr);
        const bool movable_slot = (slot.get_type() == RTM_NODE_TYPE_FF && slot.is_drix_placeholder()) ||
                                  (slot.get_type() == RTM_NODE_TYPE_RE && slot.is_drix_pre_placed());
        if (movable_slot && atom != nullptr && !rtm_is_locked_by_a2c(atom) && atom->is_modifiable() &&
            !reg.is_latch() && !RTM_CFG::s_test_reentrant_flow && !rtm_is_carry_chain_drix(atom))
            MSG_INTERNAL_ERROR::report_varg("RTM", __FILE__, __LINE__,
                                            "ERROR in Depop Flow: Found a DRIX FF %s with VLAT edge",
                                            reg.get_string_name(netlist).c_str());
    }
    return answer;
}

// =============================================================================
// The serial builder
// =============================================================================

RTM_DUAL_GRAPH_BUILDER::RTM_DUAL_GRAPH_BUILDER(RTM_DUAL_GRAPH* rdg, RTM_SKIP& skip, RTM_DONT_TOUCH_MGR& dont_touch_mgr,
                                               const RTM_KSF& ksf, const RTM_NODE_CAPACITY& node_capacity,
                                               const RTM_DRIX_SLOT_MGR& drix_slot_mgr, bool is_for_prediction,
                                               bool is_for_depopulation, RTM_VLAT_INFO* vlat_info,
                                               const RTM_VARIABLE_LATENCY& variable_latency,
                                               const RTM_SYNCHRONIZER& synchronizer, NODE_TO_RDG_NODE_ID* node_map,
                                               const ADD_PIPELINING_MGR* add_pipelining_mgr, bool is_in_early_rtm)
    : m_rdg(rdg),
      m_skip(skip),
      m_dont_touch_mgr(dont_touch_mgr),
      m_ksf(ksf),
      m_node_capacity(node_capacity),
      m_drix_slot_mgr(drix_slot_mgr),
      m_is_for_prediction(is_for_prediction),
      m_is_for_depopulation(is_for_depopulation),
      m_vlat_info(vlat_info),
      m_variable_latency(variable_latency),
      m_synchronizer(synchronizer),
      m_node_map(node_map),
      m_add_pipelining_mgr(add_pipelining_mgr),
      m_is_in_early_rtm(is_in_early_rtm)
{
    const RNL_NETLIST* view = rnl_netlist();
    RTM_ASSERT(view);
    // Clamping to 0 keeps a negative count from turning into a huge size. The view must not gain
    // nodes or edges between construction and build, because the arrays are not resized later and
    // l_flag reports ids beyond them. m_seen_ids starts all clear, which
    // get_edge_id_vec_from_node_index_vec relies on.
    const size_t num_nodes = static_cast<size_t>(std::max(l_view_node_count(*view), 0));
    const size_t num_edges = static_cast<size_t>(std::max(l_view_edge_count(*view), 0));
    m_is_useless_node.assign(num_nodes, 0);
    m_is_non_retimable_edge.assign(num_edges, 0);
    m_is_scc_edge.assign(num_edges, 0);
    m_should_skip_edge_for_dual_graph.assign(num_edges, 0);
    m_should_skip_edge_helper.assign(num_edges, 0);
    m_seen_ids.resize(static_cast<unsigned int>(num_nodes), false);
}

RTM_DUAL_GRAPH_BUILDER::~RTM_DUAL_GRAPH_BUILDER() = default;

const RNL_NETLIST* RTM_DUAL_GRAPH_BUILDER::rnl_netlist() const { return m_drix_slot_mgr.rnl_netlist(); }

RTM_DUAL_GRAPH_ENV RTM_DUAL_GRAPH_BUILDER::get_env()
{
    // The values are matched to the record's fields by position. The three bools stand next to
    // each other, and so do the five flag arrays, so swapping two of them would still compile and
    // silently feed the wrong data to the rules.
    return RTM_DUAL_GRAPH_ENV{m_synchronizer,
                              m_variable_latency,
                              m_dont_touch_mgr,
                              m_skip,
                              m_ksf,
                              m_node_capacity,
                              m_drix_slot_mgr,
                              m_is_in_early_rtm,
                              m_is_for_prediction,
                              m_is_for_depopulation,
                              m_add_pipelining_mgr,
                              m_is_useless_node,
                              m_is_non_retimable_edge,
                              m_is_scc_edge,
                              m_should_skip_edge_for_dual_graph,
                              m_should_skip_edge_helper};
}

// Entry point for both flows; the unnamed bool is ignored. The dump and the statistics come after
// the chosen flow returns, so a build that throws leaves the statistics untouched.
void RTM_DUAL_GRAPH_BUILDER::build_dual_graph(bool, KTL_HASH_SET_LITE<int, KTL_OPS<int, void>>* dt_node_set,
                                              bool use_parallel)
{
    // Shared by all builders in the process, so successive prediction dumps get the names
    // dual_graph_racad_1, dual_graph_racad_2 and so on instead of overwriting each other.
    static int s_racad_dump_count = 0;
    GEN_SCOPED_PROFILE_BIN bin("build_dual_graph", "RTM");
    try {
        rtm_create_a2c_inst_if_needed();
        if (RTM_CFG::RTM_DEPOPULATION_DEBUG.m_value) m_skip.dump_skips_for_dual_graph_build();
        if (use_parallel)
            new_flow(dt_node_set);
        else
            old_flow(dt_node_set);
        if (RTM_CFG::RTM_RACAD_DUMP_GRAPHS.m_value && m_is_for_prediction) {
            ++s_racad_dump_count;
            char name[64];
            std::snprintf(name, sizeof name, "dual_graph_racad_%d", s_racad_dump_count);
            FIO_PATH path(name);
            m_rdg->dump(path, nullptr, nullptr);
        }
        RTM_STATS::INT_STATS[6] = m_rdg->get_num_nodes();
        RTM_STATS::INT_STATS[5] = m_rdg->get_num_edges();
    } catch (const MSG_INTERNAL_ERROR_EXCEPTION&) {
        // An internal error that was already reported passes through unchanged instead of reaching
        // the general handler below and being reported a second time.
        throw;
    } catch (const std::exception& e) {
        // Broken invariants of containers reach the host as internal errors.
        MSG_INTERNAL_ERROR::report_varg("RTM", __FILE__, __LINE__, "%s", e.what());
    }
}

void RTM_DUAL_GRAPH_BUILDER::initialize_node_sets(KTL_HASH_SET_LITE<int, KTL_OPS<int, void>>& dt_node_set) const
{
    RTM_DUAL_GRAPH_COMMON::initialize_node_sets(&dt_node_set, *rnl_netlist());
}

// Must run before any search, which reads these flags for every edge and node it meets. Free ids
// are skipped and keep the 0 from the constructor.
void RTM_DUAL_GRAPH_BUILDER::fill_build_flags()
{
    const RNL_NETLIST& view = *rnl_netlist();
    {
        GEN_SCOPED_PROFILE_BIN bin("Is useless node", "RTM");
        const int num_nodes = static_cast<int>(m_is_useless_node.size());
        for (int id = 0; id < num_nodes; ++id) {
            const RNL_NODE_P node = view.find_node(id);
            if (node) m_is_useless_node[static_cast<size_t>(id)] = get_useless_node_flag(node, m_skip);
        }
    }
    {
        GEN_SCOPED_PROFILE_BIN bin("Is non retimable edge", "RTM");
        const RTM_DUAL_GRAPH_ENV env = get_env();
        const int num_edges = static_cast<int>(m_is_non_retimable_edge.size());
        for (int id = 0; id < num_edges; ++id) {
            const RNL_EDGE_P edge = l_find_edge(view, id);
            if (edge) set_edge_build_flags(edge, env);
        }
    }
}

// Collects one region with an explicit stack. `emitters` and `accepters` are appended to, not
// cleared, and may contain duplicates; `visited` must come in empty; `vlat_kinds` is reset here,
// but `hit_scc` is only ever set to true, so the caller clears it. Suppose R1 and R3 feed gate G,
// which feeds R2. Starting forward at R1, the walk reaches G and R2, then G's fanins, and ends
// with emitters R1, R1, R3 and accepter R2.
bool RTM_DUAL_GRAPH_BUILDER::find_one_emitter_accepter_set(RNL_NODE_P start, std::vector<int>& emitters,
                                                           std::vector<int>& accepters, TRAVERSAL_MODE start_mode,
                                                           VISITED_MAP& visited, std::array<bool, 4ul>& vlat_kinds,
                                                           bool& hit_scc)
{
    const RNL_NETLIST* view = rnl_netlist();
    vlat_kinds.fill(false);
    const RNL_NODE_P reg_node = start;
    RTM_ASSERT(m_drix_slot_mgr.is_node_keeper_site(reg_node));

    const TRAVERSAL_MODE starting_mode = start_mode;
    // Lists each visited id once, in order of discovery. It outlives the call: finish_region maps
    // these ids to the new node, and the next round uses them to empty the visited map.
    m_visited_ids.clear();
    m_visited_ids.push_back(start.get_debug_id());
    if (starting_mode == FORWARD_TRAVERSAL) {
        emitters.push_back(start.get_debug_id());
        visited.insert(start.get_debug_id(), VISITED_AS_EMITTER);
    } else {
        RTM_ASSERT(starting_mode == BACKWARD_TRAVERSAL);
        accepters.push_back(start.get_debug_id());
        visited.insert(start.get_debug_id(), VISITED_AS_ACCEPTER);
    }
    BACKTRACK_STACK stack;
    stack.push_node(start, view, starting_mode, true);
    bool result = true;
    // The id the region's node will get.
    const unsigned int rdg_node_id = m_rdg->get_num_nodes();

    while (!stack.empty()) {
        BACKTRACK_STACK_ELEMENT& top = stack.top();
        if (l_dump2()) RTM_DBG::msg("top %d/%s", top.m_node.get_debug_id(), top.m_node.get_string_name(view).c_str());
        // An element stays on the stack until both directions are used up. For a boundary slot
        // that means its single loaded direction.
        if (top.fanout_exhausted() && top.synch_exhausted()) {
            if (l_dump2()) RTM_DBG::msg("pop %d", top.m_node.get_debug_id());
            stack.pop();
            continue;
        }
        const TRAVERSAL_MODE mode = top.m_mode;
        RNL_EDGE_ITER& it = mode == FORWARD_TRAVERSAL ? top.m_fanout_it : top.m_synch_it;
        const RNL_EDGE_ITER& end = mode == FORWARD_TRAVERSAL ? top.m_fanout_end : top.m_synch_end;
        if (it == end) {
            // One direction is finished and, by the test above, the other still has edges, so the
            // flip always leads to work and cannot go back and forth forever.
            top.m_mode = l_opposite(mode);
            continue;
        }

        RNL_EDGE_P edge = *it;
        // a., b. A region through an scc or non-retimable edge cannot be
        // retimed; the scc edge is still crossed.
        if (l_flag(m_is_scc_edge, edge.get_debug_id()) != 0) {
            // The search goes on after a failure, so that the region is still collected completely
            // and its slots get their edges. The caller uses hit_scc to choose the kind of
            // don't-touch record.
            result = false;
            hit_scc = true;
            if (l_dump2()) RTM_DBG::msg("unsuccessful: scc edge %d", edge.get_debug_id());
        }
        if (l_flag(m_is_non_retimable_edge, edge.get_debug_id()) != 0) {
            result = false;
            if (l_dump2()) RTM_DBG::msg("unsuccessful: unvisitable edge %d", edge.get_debug_id());
        }
        // c. Non-retimable edges are never crossed.
        while (it != end && l_flag(m_is_non_retimable_edge, (*it).get_debug_id()) != 0) ++it;
        // The run of non-retimable edges may have used up this direction. The loop head then flips
        // the direction or pops the node.
        if (it == end) continue;

        // d. Edges skipped for the dual graph: cut edges record their kind.
        edge = *it;
        const int edge_id = edge.get_debug_id();
        if (l_flag(m_should_skip_edge_for_dual_graph, edge_id) != 0) {
            bool cut = false;
            // Asks again because the flag does not say why the edge is skipped; `cut` tells
            // whether it is a variable-latency cut. The assertion catches a rule whose answer
            // changed since the flags were filled.
            const bool skip = m_skip.should_skip_edge_for_dual_graph_building<RNL_EDGE_P>(edge, &cut, nullptr);
            RTM_ASSERT(skip);
            if (cut) {
                const VLAT_TYPE kind = update_vlat_info_for_cut_edge(rdg_node_id, edge, mode);
                if (kind != MAX_VLAT) vlat_kinds[kind] = true;
            }
            // With the switch on, every flagged edge ends the walk here, cut or not. With it off,
            // the edge is crossed like a normal one and both sides land in one region, though a
            // cut has already recorded its kind.
            if (RTM_CFG::RTM_SKIP_VLAT_EDGES.m_value) {
                if (l_dump2_level2()) RTM_DBG::msg("skipping edge %d", edge_id);
                ++it;
                continue;
            }
        } else if (RTM_CFG::RTM_ENABLE_VERY_HACKY_SH_OF_SINGLE_CLOCK_RAMS.m_value &&
                   rtm_is_sc_ram_edge(edge, m_drix_slot_mgr)) {
            // e. A single-clock RAM bridge ends the walk; its two sides are
            // paired after the build.
            const RNL_NODE_P sc_node = mode == FORWARD_TRAVERSAL ? edge.get_dst_node(view) : edge.get_src_node(view);
            RTM_DGB_CHECK(sc_node && is_single_clock_ram_bridge_node(sc_node, m_drix_slot_mgr),
                          "is_single_clock_ram_bridge_node(sc_node, m_drix_slot_mgr)");
            // The bridge node is the common key: the region walking forward into it goes into one
            // map and the region walking backward into it into the other. The bridge is not
            // pushed, so it is not among the visited ids of either region.
            SC_RAM_MAP& map = mode == FORWARD_TRAVERSAL ? m_forward_sc_ram_map : m_backward_sc_ram_map;
            map[sc_node.get_debug_id()] = rdg_node_id;
            ++it;
            continue;
        }

        // f. Cross the edge.
        const RNL_NODE_P next_node = mode == FORWARD_TRAVERSAL ? edge.get_dst_node(view) : edge.get_src_node(view);
        RTM_ASSERT(next_node);
        const int next_id = next_node.get_debug_id();
        // Only a warning: the walk still enters the node.
        if (l_flag(m_is_useless_node, next_id) != 0) {
            const RNL_NODE_P other = mode == FORWARD_TRAVERSAL ? edge.get_src_node(view) : edge.get_dst_node(view);
            RTM_DBG::msg("WARNING: Hit skipped node %s from %s", next_node.get_string_name(view).c_str(),
                         l_node_name(other, view).c_str());
        }
        if (l_dump2_level2())
            RTM_DBG::msg("next node %d/%s, (edge_id %d)", next_id, next_node.get_string_name(view).c_str(), edge_id);
        // Advanced before the push below, because `it` refers into the top stack element and
        // adding an element may move the stack's storage. Neither `it` nor `top` is used after the
        // push.
        ++it;

        // g. A slot bounds the region.
        const bool boundary = m_drix_slot_mgr.is_node_keeper_site(next_node);
        VISITED_STATUS status = VISITED_IN_REGION;
        // The id is appended on every arrival, even when the slot was seen before, so a slot
        // reached over two edges is listed twice. Duplicates are removed when the edges are made.
        if (boundary) {
            if (mode == FORWARD_TRAVERSAL) {
                accepters.push_back(next_id);
                if (l_dump2_level2()) RTM_DBG::msg("added to accepters %d", next_id);
                status = VISITED_AS_ACCEPTER;
            } else {
                emitters.push_back(next_id);
                if (l_dump2_level2()) RTM_DBG::msg("added to emitters %d", next_id);
                status = VISITED_AS_EMITTER;
            }
        }

        // h. Push once per role; a slot turns round.
        bool push = false;
        // An inner node is pushed once. A slot can be pushed a second time when it turns up in the
        // other role, as when register R drives logic that feeds R itself: it starts as emitter,
        // returns as accepter, becomes VISITED_AS_BOTH and is pushed again to search its fanin. No
        // branch matches VISITED_AS_BOTH, so two pushes are the limit and the walk ends.
        VISITED_MAP::iterator found = visited.find(next_id);
        if (found == visited.end()) {
            visited.insert(next_id, status);
            m_visited_ids.push_back(next_id);
            push = true;
        } else if ((found->second == VISITED_AS_ACCEPTER && status == VISITED_AS_EMITTER) ||
                   (found->second == VISITED_AS_EMITTER && status == VISITED_AS_ACCEPTER)) {
            found->second = VISITED_AS_BOTH;
            push = true;
        }
        // A slot is searched back towards the region it was reached from: an accepter found
        // walking forward is pushed backward to find its other drivers, an emitter found walking
        // backward is pushed forward to find its other receivers. Inner nodes keep the current
        // direction.
        if (push) stack.push_node(next_node, view, boundary ? l_opposite(mode) : mode, boundary);
    }
    return result;
}

// Turns slot node ids into edge ids, one per distinct id in order of first appearance: 7, 3, 7
// gives the edges of 7 and 3. The order matters, as new edges take the next free ids in the
// sequence they are made.
std::vector<unsigned int> RTM_DUAL_GRAPH_BUILDER::get_edge_id_vec_from_node_index_vec(const std::vector<int>& node_ids)
{
    const RNL_NETLIST* view = rnl_netlist();
    // First occurrences, marked in a node-sized bit set that is clear again
    // before the first edge is made.
    for (const int id : node_ids)
        RTM_DGB_CHECK(id >= 0 && static_cast<unsigned int>(id) < m_seen_ids.size(), "id < bits.size()");
    m_kept_ids.clear();
    for (const int id : node_ids) {
        const unsigned int u = static_cast<unsigned int>(id);
        if (m_seen_ids[u]) continue;
        m_seen_ids.set(u);
        m_kept_ids.push_back(id);
    }
    // Clears just the bits set above, so the cost follows the length of the list and not the size
    // of the netlist. A bit left set would make a later region lose that slot.
    for (const int id : m_kept_ids) m_seen_ids.set(static_cast<unsigned int>(id), false);
    std::vector<unsigned int> edge_ids;
    edge_ids.reserve(m_kept_ids.size());
    for (const int id : m_kept_ids) edge_ids.push_back(create_or_find_edge_in_graph(view->find_node(id)));
    return edge_ids;
}

// Adds to what earlier rounds marked and never clears. The marks tell old_flow which role of a
// slot is already covered.
void RTM_DUAL_GRAPH_BUILDER::add_to_set(KTL_BOOL_VECTOR& bits, const std::vector<int>& ids)
{
    for (const int id : ids) {
        RTM_DGB_CHECK(id >= 0 && static_cast<unsigned int>(id) < bits.size(), "id < bits.size()");
        bits.set(static_cast<unsigned int>(id));
    }
}

unsigned int RTM_DUAL_GRAPH_BUILDER::create_or_find_edge_in_graph(RNL_NODE_P keeper)
{
    const RTM_DUAL_GRAPH_ENV env = get_env();
    return RTM_DUAL_GRAPH_COMMON::create_or_find_edge_in_graph(keeper, *m_rdg, env);
}

// Runs during the search, before the graph node exists, hence the bare id. The kind is returned
// even when no latency info is collected, because the node's flags still need it.
VLAT_TYPE RTM_DUAL_GRAPH_BUILDER::update_vlat_info_for_cut_edge(unsigned int rdg_node_id, RNL_EDGE_P edge,
                                                                TRAVERSAL_MODE mode)
{
    const VLAT_TYPE kind = l_get_vlat_type(edge, mode, m_skip, m_drix_slot_mgr);
    if (kind != MAX_VLAT && m_vlat_info != nullptr) m_vlat_info->find_reachable_keepers(edge, rdg_node_id, kind);
    return kind;
}

void RTM_DUAL_GRAPH_BUILDER::set_variable_latency_node(RDG_NODE& rdg_node, const std::array<bool, 4>& vlat_kinds,
                                                       const std::vector<int>& emitters,
                                                       const std::vector<int>& accepters)
{
    // The array index is the VLAT_TYPE value, 0 to 3, so MAX_VLAT cannot occur in it. The kinds
    // found on cut edges come first; the two calls below then add output and input kinds caused by
    // terminal slots.
    for (int i = 0; i < 4; ++i)
        if (vlat_kinds[static_cast<size_t>(i)]) rdg_node.set_variable_latency_type(static_cast<VLAT_TYPE>(i));
    l_check_if_variable_latency_terminal(&rdg_node, m_vlat_info, emitters, accepters, m_dont_touch_mgr, m_drix_slot_mgr,
                                         false);
    l_check_if_variable_latency_terminal(&rdg_node, m_vlat_info, emitters, accepters, m_dont_touch_mgr, m_drix_slot_mgr,
                                         true);
}

bool RTM_DUAL_GRAPH_BUILDER::fed_by_ram_or_dsp_buried_slot(RDG_NODE& rdg_node) const
{
    return l_fed_by_ram_or_dsp_buried_slot(rdg_node, *m_rdg, m_drix_slot_mgr);
}

// Usable only after a build, which fills the two bridge maps. Each bridge that was reached walking
// forward must also have been reached walking backward; the first region is taken as the write
// side and the second as the read side.
void RTM_DUAL_GRAPH_BUILDER::build_ram_rw_latency_info(RTM_RAM_RW_LATENCY_INFO* ram_rw_latency_info) const
{
    RTM_ASSERT(ram_rw_latency_info);
    RTM_DGB_CHECK(RTM_CFG::RTM_ENABLE_VERY_HACKY_SH_OF_SINGLE_CLOCK_RAMS.m_value,
                  "RTM_CFG::RTM_ENABLE_VERY_HACKY_SH_OF_SINGLE_CLOCK_RAMS");
    const RNL_NETLIST* view = rnl_netlist();
    for (const auto& entry : m_forward_sc_ram_map) {
        const int node_debug_id = entry.first;
        RTM_ASSERT(m_backward_sc_ram_map.exists(node_debug_id));
        const unsigned int write_node = entry.second;
        const unsigned int read_node = m_backward_sc_ram_map.at(node_debug_id);
        const RNL_NODE_P node = view->find_node(node_debug_id);
        RTM_ASSERT(node);
        RTM_DBG::msg("RAM LATENCY PAIR: %d, %d via node %s", static_cast<int>(write_node), static_cast<int>(read_node),
                     node.get_string_name(view).c_str());
        const RTM_RAM_RW_LATENCY_EDGE_KEY key(write_node, read_node);
        // Each pair of write and read region may occur once. Two bridges between the same two
        // regions would fail here instead of one overwriting the other.
        RTM_DGB_CHECK(!ram_rw_latency_info->m_latency_info.exists(key), "!m_latency_info.exists(key)");
        ram_rw_latency_info->m_latency_info.insert(key, RTM_RAM_RW_LATENCY_EDGE_INFO(0, -1, node_debug_id));
    }
}

// The map keeps the bucket array of the largest region met so far, so its
// own iteration and clear(true, true) would cost that size on every round.
// The keys of a round are known (m_visited_ids): the walk visits only their
// buckets, in increasing index and each chain from its head, which is the
// map's iteration order; erasing them leaves the state clear(true, true)
// gives (same bucket count, no entries).
class RTM_DUAL_GRAPH_BUILDER::REGION_MAP : public RTM_DUAL_GRAPH_BUILDER::VISITED_MAP
{
public:
    // Calls f(key) for every entry in the buckets of `keys`, in iteration
    // order; `buckets` is scratch.
    template <class F>
    void for_each_in_buckets_of(const std::vector<int>& keys, std::vector<unsigned int>& buckets, F&& f) const
    {
        if (empty()) return;
        buckets.clear();
        for (const int key : keys) buckets.push_back(bucket_of(key));
        std::sort(buckets.begin(), buckets.end());
        // Keys that share a bucket would otherwise have its chain walked twice: buckets 5, 2, 5
        // become 2, 5. The walk hands over every entry of a bucket, not only the requested keys,
        // so the caller has to filter.
        buckets.erase(std::unique(buckets.begin(), buckets.end()), buckets.end());
        for (const unsigned int b : buckets)
            for (const auto* node = m_buckets[b]; node != nullptr; node = node->m_next) f(node->key());
    }

    // Empties the map, which must hold exactly `keys`.
    void clear_keys(const std::vector<int>& keys)
    {
        // Takes time in proportion to the last region. An entry left behind would look already
        // visited to the next search and hide part of its region, hence the check that the map is
        // empty.
        for (const int key : keys) erase(key);
        RTM_DGB_CHECK(empty(), "visited.empty()");
    }
};

void RTM_DUAL_GRAPH_BUILDER::finish_region(RDG_NODE_ID rdg_node_id, const std::vector<int>& emitters,
                                           const std::vector<int>& accepters, const REGION_MAP& visited,
                                           const KTL_HASH_SET_LITE<int, KTL_OPS<int, void>>& local_dt_node_set)
{
    // Needs the latency kinds to be set already, as the constant rules do not apply to
    // variable-latency nodes.
    finish_region_dont_touches(rdg_node_id, !emitters.empty(), !accepters.empty(), *m_rdg, m_dont_touch_mgr,
                               m_drix_slot_mgr);
    // Without a node map the function ends here, so the records for atoms inside the region are
    // not made either.
    if (m_node_map == nullptr) return;
    const RNL_NETLIST* view = rnl_netlist();
    const bool fed = l_fed_by_ram_or_dsp_buried_slot(m_rdg->get_node(rdg_node_id), *m_rdg, m_drix_slot_mgr);
    // Every node the search visited, slots included. The map entries do not
    // depend on the order; the don't-touch records do (the first atom of a
    // record stays), so those follow the visited map's iteration order.
    m_region_dt_ids.clear();
    for (const int id : m_visited_ids) {
        // Boundary slots are visited from both of their regions, so a slot's entry ends up with
        // the region finished later. Inner nodes are mapped even when `fed` suppresses their
        // don't-touch records.
        m_node_map->set_id(id, rdg_node_id);
        if (!fed && local_dt_node_set.exists(id)) m_region_dt_ids.push_back(id);
    }
    auto add_record = [&](int id) {
        // The kind of record depends on the atom: RAMs, LUT-RAMs and DSPs are recorded as
        // skyhopable with their atom, anything else as buried, with a null atom when the node has
        // none.
        const CDB_ATOM_NODE* atom = view->get_atom_from_node(view->find_node(id));
        if (atom == nullptr)
            m_dont_touch_mgr.add_non_slot_buried(rdg_node_id, nullptr);
        else if (atom->is_ram() || atom->is_lutram() || CUT_DRIX_UTIL::is_a_mac(atom))
            m_dont_touch_mgr.add_non_slot_skyhopable(rdg_node_id, atom);
        else
            m_dont_touch_mgr.add_non_slot_buried(rdg_node_id, atom);
    };
    // A single id has no order to respect, so sorting buckets is avoided.
    if (m_region_dt_ids.size() == 1) {
        add_record(m_region_dt_ids.front());
    } else if (m_region_dt_ids.size() > 1) {
        visited.for_each_in_buckets_of(m_region_dt_ids, m_region_buckets, [&](int id) {
            // The buckets may also hold visited nodes that are not in the don't-touch set, and
            // those must not get a record.
            if (local_dt_node_set.exists(id)) add_record(id);
        });
    }
}

namespace {
// "(" then "%d " per id, then ")".
std::string dump_node_index_set(const std::vector<int>& ids)
{
    std::string out = "(";
    // Large enough for any 32-bit int: at most 11 characters, the space and the terminating zero
    // make 13. Ids 3 and 8 print as "(3 8 )".
    char buf[16];
    for (const int id : ids) {
        std::snprintf(buf, sizeof buf, "%d ", id);
        out += buf;
    }
    out += ")";
    return out;
}
}  // namespace

// Runs the whole serial build on the graph passed to the constructor. The flags and the host node
// come first, then one search per uncovered slot role, then the closing checks and the numbering,
// which need the complete graph.
void RTM_DUAL_GRAPH_BUILDER::old_flow(KTL_HASH_SET_LITE<int, KTL_OPS<int, void>>* dt_node_set)
{
    GEN_SCOPED_PROFILE_BIN bin("old_flow", "RTM");
    RTM_ASSERT(m_rdg);
    const RNL_NETLIST* view = rnl_netlist();

    fill_build_flags();
    m_rdg->create_host_node();

    KTL_HASH_SET_LITE<int, KTL_OPS<int, void>> local_dt_node_set;
    RTM_DUAL_GRAPH_COMMON::initialize_node_sets(&local_dt_node_set, *view);
    // The caller's set is optional and receives a copy; the build itself works with the local one.
    if (dt_node_set != nullptr) *dt_node_set = local_dt_node_set;

    const unsigned int num_nodes = static_cast<unsigned int>(m_is_useless_node.size());
    KTL_BOOL_VECTOR emitted;
    KTL_BOOL_VECTOR accepted;
    emitted.resize(num_nodes, false);
    accepted.resize(num_nodes, false);
    REGION_MAP visited;
    std::vector<int> emitters;
    std::vector<int> accepters;
    std::array<bool, 4ul> vlat_kinds{};
    const bool sc_rams = RTM_CFG::RTM_ENABLE_VERY_HACKY_SH_OF_SINGLE_CLOCK_RAMS.m_value;
    int round = 0;
    unsigned long long num_ea_sets = 0;

    // Ascending slot order, forward before backward: a slot starts a round
    // only in a role no earlier round gave it, so each region is searched
    // exactly once.
    for (unsigned int u = 0; u < num_nodes; ++u) {
        const RNL_NODE_P node = view->find_node(static_cast<int>(u));
        if (!node || !m_drix_slot_mgr.is_node_keeper_site(node)) continue;
        if (l_dump2()) {
            RTM_DBG::msg("Considering as an emitter %s (anchor %s)", node.get_string_name(view).c_str(),
                         l_node_name(m_drix_slot_mgr.get_anchor_node_from_keeper_site(node), view).c_str());
            RTM_DBG::msg(
                "Considering as an emitter %s: num_reg=%d", node.get_string_name(view).c_str(),
                static_cast<int>(m_drix_slot_mgr.get_reg_capacity(RTM_DRIX_NODE_TRAIT_KEEPER, node, m_node_capacity)));
        }
        // Useless slots and RAM bridges start no round of their own. Searches end at a bridge from
        // either side, so starting from one would mix the two regions it separates.
        if (m_is_useless_node[u] != 0) continue;
        if (sc_rams && is_single_clock_ram_bridge_node(node, m_drix_slot_mgr)) continue;

        for (const TRAVERSAL_MODE mode : {FORWARD_TRAVERSAL, BACKWARD_TRAVERSAL}) {
            // For R1 driving R2 through logic, the forward round at R1 marks R1 as emitted and R2
            // as accepted, so R2 later skips its backward round and runs only forward. The marks
            // are read anew for each mode, since the forward round may have covered the slot's
            // backward role. A slot with no fanout still gets a forward round and a node with one
            // incoming edge.
            if (mode == FORWARD_TRAVERSAL ? l_bit(emitted, static_cast<int>(u)) : l_bit(accepted, static_cast<int>(u)))
                continue;
            if (RTM_CFG::RTM_ENABLE_DUAL_GRAPH_GEN_DUMP1.m_value) RTM_DBG::msg("round %d", round);
            ++round;

            emitters.clear();
            accepters.clear();
            // The map must be emptied before the id list on the next line, because that list tells
            // which keys to erase.
            visited.clear_keys(m_visited_ids);
            m_visited_ids.clear();
            // Reset each round, as the search only ever sets it.
            bool hit_scc = false;
            const bool ok =
                find_one_emitter_accepter_set(node, emitters, accepters, mode, visited, vlat_kinds, hit_scc);
            add_to_set(emitted, emitters);
            add_to_set(accepted, accepters);
            const std::vector<unsigned int> in_edges = get_edge_id_vec_from_node_index_vec(emitters);
            const std::vector<unsigned int> out_edges = get_edge_id_vec_from_node_index_vec(accepters);
            // This has to be the first node created after the search, because the search already
            // recorded data under the id it predicted. Only the id is kept, since the returned
            // reference does not survive later creations.
            const RDG_NODE_ID id = m_rdg->create_node(in_edges, out_edges).get_id();

            if (RTM_CFG::RTM_ENABLE_DUAL_GRAPH_GEN_DUMP1.m_value) {
                RTM_DBG::msg("%ssuccessful round for node_id %d", ok ? "" : "un", static_cast<int>(id));
                RTM_DBG::msg("emitters: %s", dump_node_index_set(emitters).c_str());
                RTM_DBG::msg("accepters: %s", dump_node_index_set(accepters).c_str());
                if (!ok) RTM_DBG::msg("Failed dual-graph single round for RDG node %d", static_cast<int>(id));
            }
            // A failed region still gets its node, so its slots keep both ends; a don't-touch
            // record then bars it from retiming. When both an scc edge and a non-retimable edge
            // were met, the scc record wins and the failure counter is not raised.
            if (!ok) {
                if (hit_scc) {
                    m_dont_touch_mgr.add_non_slot_scc(id);
                } else {
                    m_dont_touch_mgr.add_failed_ea(id);
                    RTM_STATS::INT_STATS[7].fetch_add(1);
                }
            }
            ++num_ea_sets;
            // Must precede finish_region, which decides by the node's variable-latency flags. No
            // node or edge is created between these calls, so the reference stays valid.
            set_variable_latency_node(m_rdg->get_node(id), vlat_kinds, emitters, accepters);
            finish_region(id, emitters, accepters, visited, local_dt_node_set);
        }
    }

    // Possible only now: an edge gets its second end when the region on its other side has been
    // created.
    m_rdg->finalize_edges();
    if (m_vlat_info != nullptr) m_vlat_info->finalize_info();
    RTM_DBG::msg("Successfully created dual graph with %lu nodes and %lu edges with %llu emitter-accepter sets.",
                 static_cast<unsigned long>(m_rdg->get_num_nodes()), static_cast<unsigned long>(m_rdg->get_num_edges()),
                 num_ea_sets);
    m_rdg->topologic_sort();
}
