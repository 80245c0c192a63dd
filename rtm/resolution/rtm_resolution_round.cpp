// Resolution state and rounds: construction, opening a round (the registers
// every edge holds under the cumulative solution) and closing it.
#include <climits>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "host/msg/msg.h"
#include "host/put/put.h"
#include "host/put/put_ranges.h"
#include "rtm/config/rtm_assert.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_dbg.h"
#include "rtm/config/rtm_prl_grain.h"
#include "rtm/config/rtm_file_init.h"
#include "rtm/config/rtm_profile_bin.h"
#include "rtm/flow/rtm_flow_state.h"
#include "rtm/netlist/rtm_drix_slot.h"
#include "rtm/netlist/rtm_node_prefetch.h"
#include "rtm/resolution/rtm_resolution.h"

RTM_FILE_INIT();

using CFG = RTM_CFG;

namespace {

[[noreturn]] void l_internal_error(const char* text) { MSG_INTERNAL_ERROR::report(text, "RTM", __FILE__, __LINE__); }

}  // namespace

void RES_EDGE_STATE::push(const QUEUE_POWERS_UP_INFO& reg)
{
    RTM_ASSERT(m_q.size() < MAX_QUEUE);
    m_q.push_back(reg);
}

RTM_RESOLUTION::RTM_RESOLUTION(RTM_FLOW_STATE* flow_state, int checkpoint_stop_count,
                               std::unique_ptr<RTM_INIT_COND_ALG> init_cond_alg)
    : m_init_cond_alg(std::move(init_cond_alg)),
      m_checkpoint_stop_count(checkpoint_stop_count),
      m_flow_state(flow_state)
{
    RTM_ASSERT(m_flow_state != nullptr && m_flow_state->dual_graph() != nullptr);
    const RTM_DUAL_GRAPH& graph = *m_flow_state->dual_graph();
    if (!graph.has_host_node()) l_internal_error("m_host_node_id != RDG_INVALID_NODE_ID");
    m_remaining = RTM_RETIMING_SOLUTION(graph.get_num_nodes(), graph.get_host_node_id());
    m_check_node.resize(graph.get_num_nodes(), true);
    if (m_init_cond_alg == nullptr) m_init_cond_alg = std::make_unique<RTM_INIT_COND_ALG>(m_flow_state);
}

RTM_RESOLUTION::~RTM_RESOLUTION() = default;

void RTM_RESOLUTION::initialize_for_new_round(const RTM_RETIMING_SOLUTION* incremental,
                                              const RTM_RETIMING_SOLUTION* cumulative, bool compute_initial_conditions,
                                              bool enable_checkpoints)
{
    RTM_PROFILE_BIN bin("resolution-initialize");
    RTM_ASSERT(incremental != nullptr && cumulative != nullptr);
    finalize_for_new_round();
    m_in_round = true;

    m_remaining = *incremental;
    m_incremental_solution = incremental;
    m_cumulative_solution = cumulative;

    const RTM_DUAL_GRAPH& graph = *m_flow_state->dual_graph();
    const size_t num_edges = graph.get_num_edges();
    // The states left with the last round: these are all fresh.
    RTM_ASSERT(m_edge_state.empty());
    m_edge_state.resize(num_edges);

    m_visited.resize(0, false);
    m_visited.resize(graph.get_num_nodes(), false);
    m_care_edges.clear();
    m_compute_initial_conditions = compute_initial_conditions;
    m_checkpoints_enabled = enable_checkpoints;

    if (CFG::RTM_SANITY_CHECKS.m_value) verify_node_drix_slot_mapping();

    // The registers each edge holds before this round, recorded in edge
    // order on the calling thread.
    const bool verbose = needs_verbose_ic_debug();
    const RTM_DRIX_SLOT_MGR& slots = *m_flow_state->drix_slot_mgr();
    // The registers an edge holds (0 for an edge without ends).
    auto held = [&](unsigned int id) -> long long {
        const RDG_EDGE& edge = graph.get_edge(id);
        const RDG_NODE_ID src = edge.get_src_node_id();
        const RDG_NODE_ID dst = edge.get_dst_node_id();
        if (src == RDG_INVALID_NODE_ID && dst == RDG_INVALID_NODE_ID) return 0;
        return static_cast<long long>(edge.get_reg_count()) +
               (src == RDG_INVALID_NODE_ID ? 0 : cumulative->get_r(src)) -
               (dst == RDG_INVALID_NODE_ID ? 0 : cumulative->get_r(dst));
    };
    // The slot facts of an edge holding registers: the keeper site, and
    // whether the slot holds an original register (with its id), with the
    // keeper's id and register flag, which the round records and checks.
    // Found on the workers for all edges at once where the graph splits,
    // and used below in edge order.
    struct SLOT_FACTS
    {
        RNL_NODE_P m_keeper;
        int m_slot_id = -1;
        int m_keeper_id = -1;
        bool m_original_ff = false;
        bool m_keeper_is_reg = false;
    };
    auto facts_of = [&](size_t id) {
        const RTM_DRIX_SLOT slot = slots.get_slot_from_slot_id(graph.get_edge(id).get_drix_slot_id());
        SLOT_FACTS facts;
        facts.m_keeper = slot.get_keeper_site(slots);
        facts.m_slot_id = slot.get_id();
        facts.m_original_ff = slot.is_original_ff_register();
        if (facts.m_keeper) {
            facts.m_keeper_id = facts.m_keeper.get_id();
            facts.m_keeper_is_reg = facts.m_keeper.is_reg_or_latch();
        }
        return facts;
    };
    // The power-up of the edge's registers; false where it is not known,
    // which the pass in edge order reports.
    const KTL_HASH_LITE<int, RTM_POWER_UP>* power_ups = m_flow_state->power_up_map();
    auto power_up_of = [&](const SLOT_FACTS& slot, bool& power_up, bool& dont_care) {
        power_up = false;
        dont_care = true;
        if (!m_compute_initial_conditions || !slot.m_original_ff) return true;
        if (power_ups == nullptr || power_ups->size() == 0 || !power_ups->exists(slot.m_slot_id)) return false;
        const RTM_POWER_UP& record = power_ups->at(slot.m_slot_id);
        dont_care = record.m_dont_care;
        power_up = record.m_powers_up_high;
        return true;
    };
    auto fill_queue = [&](unsigned int id, long long n, bool power_up, bool dont_care) {
        RES_EDGE_STATE& state = m_edge_state[id];
        for (long long k = 0; k < n; ++k) {
            QUEUE_POWERS_UP_INFO reg;
            reg.m_origin_edge = id;
            reg.m_name_edge = id;
            reg.m_power_up = power_up;
            reg.m_dont_care = dont_care;
            state.push(reg);
            if (verbose)
                RTM_DBG::msg("Setting %d, power_up = %s, dont_care = %s", static_cast<int>(id),
                             power_up ? "High" : "Low", dont_care ? "true" : "false");
        }
        state.m_reg = true;
    };
    // The queues are filled in the pass in edge order, not on the workers:
    // a host may give all threads one heap, where many threads' small
    // allocations wait for each other. The edges holding registers are
    // listed in edge order with their counts and slot facts; where the
    // graph splits, each part counts its edges first and then writes them
    // at its own offset of the list.
    struct HELD_EDGE
    {
        unsigned int m_id = 0;
        long long m_count = 0;
        SLOT_FACTS m_facts;
    };
    std::vector<HELD_EDGE> held_edges;
    // The facts read each slot's anchor, found anywhere in the netlist: the
    // anchor of the edge a few places on is fetched ahead.
    const RTM_NETLIST* netlist = m_flow_state->rtm_netlist();
    auto fill_facts = [&](HELD_EDGE* first, HELD_EDGE* last) {
        for (HELD_EDGE* at = first; at != last; ++at) {
            if (static_cast<size_t>(last - at) > RTM_NODE_FETCH_AHEAD)
                rtm_prefetch_node(netlist, graph.get_edge(at[RTM_NODE_FETCH_AHEAD].m_id).get_drix_slot_id());
            at->m_facts = facts_of(at->m_id);
        }
    };
    const size_t part = RTM_PRL_PART_WALKED;
    if (num_edges > part && PUT_PROCESSOR_MANAGER::get_max_threads(INT_MAX) > 1) {
        const size_t num_parts = (num_edges + part - 1) / part;
        std::vector<size_t> part_first(num_parts + 1, 0);
        put_for_ranges(num_edges, part, [&](size_t first, size_t last) {
            size_t count = 0;
            for (size_t id = first; id < last; ++id) count += held(static_cast<unsigned int>(id)) != 0;
            part_first[first / part + 1] = count;
        });
        for (size_t p = 0; p < num_parts; ++p) part_first[p + 1] += part_first[p];
        held_edges.resize(part_first[num_parts]);
        put_for_ranges(num_edges, part, [&](size_t first, size_t last) {
            HELD_EDGE* const begin = held_edges.data() + part_first[first / part];
            HELD_EDGE* out = begin;
            for (size_t id = first; id < last; ++id) {
                const long long n = held(static_cast<unsigned int>(id));
                if (n == 0) continue;
                out->m_id = static_cast<unsigned int>(id);
                out->m_count = n;
                ++out;
            }
            fill_facts(begin, out);
        });
    } else {
        for (unsigned int id = 0; id < num_edges; ++id) {
            const long long n = held(id);
            if (n != 0) held_edges.push_back(HELD_EDGE{id, n, SLOT_FACTS()});
        }
        fill_facts(held_edges.data(), held_edges.data() + held_edges.size());
    }
    m_edge_keeper.reserve(static_cast<unsigned int>(held_edges.size()));
    for (const HELD_EDGE& held_edge : held_edges) {
        const unsigned int id = held_edge.m_id;
        const long long n = held_edge.m_count;
        // A legal cumulative solution never leaves an edge below zero; the
        // queue limit is checked before anything is pushed.
        RTM_ASSERT(n >= 0);
        RTM_ASSERT(n <= static_cast<long long>(RES_EDGE_STATE::MAX_QUEUE));
        if (!(static_cast<size_t>(id) < num_edges))
            l_internal_error("static_cast<size_t>(id) < m_flow_state->dual_graph()->get_edge_count()");
        const SLOT_FACTS& slot = held_edge.m_facts;

        bool power_up = false;
        bool dont_care = true;
        if (m_compute_initial_conditions) {
            if (power_ups == nullptr) l_internal_error("m_flow_state->power_up_map() != 0");
            if (!power_up_of(slot, power_up, dont_care))
                l_internal_error("Failed to find reg powers_up state for slot!");
            if (slot.m_original_ff && !dont_care && CFG::RTM_INITIAL_CONDITION_DONT_CARE.m_value)
                m_care_edges.insert(id);
        }
        fill_queue(id, n, power_up, dont_care);

        // Each edge is met once in a fresh round: nothing is recorded yet.
        if (!slot.m_keeper) l_internal_error("keeper_rnl_node");
        m_edge_keeper[id] = slot.m_keeper_id;
        if (!slot.m_keeper_is_reg)
            RTM_DBG::msg("WARNING: Edge %d (tdb %d / %s), should have reg but doesn't", static_cast<int>(id),
                         slot.m_keeper_id, slot.m_keeper.get_string_name(m_flow_state->rnl_netlist()).c_str());
    }

    if (verbose) {
        RTM_DBG::msg("Resolution edge state (before):");
        for (unsigned int id = 0; id < num_edges; ++id) dump_edge_state(id, true);
    }
}

void RTM_RESOLUTION::finalize_for_new_round()
{
    std::vector<RES_EDGE_STATE>().swap(m_edge_state);
    m_visited = KTL_BOOL_VECTOR();
    std::vector<int>().swap(m_remaining.get_r_vector());
    m_compute_initial_conditions = false;
    m_checkpoints_enabled = false;
    m_in_round = false;
    reset_round_caches();
}

void RTM_RESOLUTION::reset_round_caches()
{
    m_edge_unateness.clear();
    m_edge_keeper.clear();
    m_keeper_clock_oterm.clear();
}

bool RTM_RESOLUTION::is_stopped_for_checkpoint() const
{
    return m_checkpoints_enabled && m_checkpoint_count >= m_checkpoint_stop_count;
}

bool RTM_RESOLUTION::needs_verbose_ic_debug() const
{
    return CFG::RTM_RESOLUTION_VERBOSE.m_value && m_compute_initial_conditions;
}

bool RTM_RESOLUTION::needs_extra_verbose_ic_debug() const
{
    return CFG::RTM_RESOLUTION_EXTRA_VERBOSE.m_value && m_compute_initial_conditions &&
           (!CFG::RTM_ATOM_DEBUG_ENABLE_CHECKPOINTS.m_value ||
            m_checkpoint_count >= CFG::RTM_ATOM_DEBUG_CHECKPOINT_STOP_COUNT.m_value - 5);
}

std::string& RTM_RESOLUTION::get_indent_stl_string(int depth)
{
    m_indent.assign(CFG::RTM_RESOLUTION_EXTRA_VERBOSE.m_value && depth > 0 ? static_cast<size_t>(4 * depth) : 0, ' ');
    return m_indent;
}

RTM_RESOLUTION_RESULT_TYPE RTM_RESOLUTION::merge_result_type(RTM_RESOLUTION_RESULT_TYPE a, RTM_RESOLUTION_RESULT_TYPE b)
{
    return a > b ? a : b;
}

const char* RTM_RESOLUTION::result_type_string(RTM_RESOLUTION_RESULT_TYPE type)
{
    switch (type) {
        case RTM_RESOLUTION_SUCCESS:
            return "success";
        case RTM_RESOLUTION_RETRY:
            return "retry";
        case RTM_RESOLUTION_RETRY_FROM_SCRATCH:
            return "retry_from_scratch";
    }
    return "unknown";
}
