// Variable-latency registers: per-register move limits from the dual
// graph's IN_VLAT and OUT_VLAT regions, and the restriction dump.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

#include "host/msg/msg.h"
#include "host/tdb/tdb_netlist.h"
#include "rtm/config/rtm_assert.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_dbg.h"
#include "rtm/config/rtm_ksf.h"
#include "rtm/config/rtm_misc.h"
#include "rtm/dual_graph/rtm_dual_graph.h"
#include "rtm/dual_graph/rtm_skip.h"
#include "rtm/netlist/rtm_drix_slot.h"
#include "rtm/netlist/rtm_rnl_netlist.h"
#include "rtm/prediction/rtm_racad_restrictions.h"
#include "rtm/prediction/rtm_racad_retiming_prediction.h"
#include "rtm/restrictions/rtm_dont_touch.h"

namespace {

using CFG = RTM_CFG;
using PREDICTION = RTM_RACAD_RETIMING_PREDICTION;

// Marks a slack or requirement that does not constrain anything. It is compared with both the
// worst-case slack of an edge and the relationship read from the timing analysis.
constexpr int l_unconstrained = 0x7FFFFFFF;
// The largest limit: one below the "no requirement" marker.
constexpr int64_t l_max_limit = 0x7FFFFFFE;

[[noreturn]] void l_internal_error(const char* text, int line)
{
    MSG_INTERNAL_ERROR::report(text, "RTM", __FILE__, line);
}

const char* l_side(bool is_in) { return is_in ? "IN_VLAT" : "OUT_VLAT"; }

// The timing node of a dual-graph edge's keeper; null when it has none.
const TDB_NODE* l_keeper_tdb_node(const RTM_DUAL_GRAPH& dg, unsigned int edge_id, const RTM_DRIX_SLOT_MGR& slots)
{
    // The id is checked first because get_edge below is called with it directly; callers may pass
    // an id taken straight from the combined edge list.
    if (!dg.is_valid_edge_id(edge_id)) l_internal_error("is_valid_edge_id(edge_id)", __LINE__);
    const RNL_NODE_P keeper = dg.get_edge(edge_id).get_keeper_node(slots);
    return keeper.is_present() && !keeper.is_rtm() ? keeper.get_tdb_node() : nullptr;
}

}  // namespace

// Collects registers at the borders of the variable-latency regions into two maps from timing node
// id to move limit, then settles the registers that landed in both. After this pass an id is in
// one map at most.
void PREDICTION::identify_vlat_registers()
{
    RACAD_PROFILE_BIN bin("identify_vlat_registers", "RTM", 0x7FFFFEFFu);
    if (!CFG::RTM_RACAD_ENABLE_VLAT_RESTRICTION.m_value) return;
    // The maps are filled by assignment and never cleared here, so entries from an earlier run
    // would survive and take part in the duplicate handling below.
    if (!m_in_vlat_registers.empty() || !m_out_vlat_registers.empty())
        l_internal_error("m_in_vlat_registers.empty() && m_out_vlat_registers.empty()", __LINE__);
    const RTM_DUAL_GRAPH& dg = get_dual_graph();
    int in_nodes = 0, out_nodes = 0;
    for (unsigned int n = 0; n < dg.get_num_nodes(); ++n) {
        const RDG_NODE& node = dg.get_node(n);
        // The two tests are independent, so a node that answers yes to both is handled once for
        // each side.
        if (node.is_variable_latency_type(IN_VLAT)) {
            ++in_nodes;
            obtain_vlat_tdb_reg_from_rdg_node(node, true);
        }
        if (node.is_variable_latency_type(OUT_VLAT)) {
            ++out_nodes;
            obtain_vlat_tdb_reg_from_rdg_node(node, false);
        }
    }
    RTM_DBG::msg("Num of IN_VLAT rdg_nodes: %d", in_nodes);
    RTM_DBG::msg("Num of OUT_VLAT rdg_nodes: %d", out_nodes);
    const unsigned int out_before = m_out_vlat_registers.size();
    int removed = 0;
    // A register bordering both kinds of region stays in the IN_VLAT map with limit 0 and leaves
    // the OUT_VLAT map, and the dump then shows it as DONT_TOUCH. With limits 1500 and 800 the
    // outcome is 0, not the smaller of the two. Erasing is done in the map that is not being
    // iterated, so the loop's iterator stays valid.
    for (auto& entry : m_in_vlat_registers) {
        if (!m_out_vlat_registers.exists(entry.first)) continue;
        entry.second = 0;
        m_out_vlat_registers.erase(entry.first);
        ++removed;
    }
    RTM_DBG::msg("Num of IN_VLAT registers generated from dual_graph: %u", m_in_vlat_registers.size());
    RTM_DBG::msg("Num of OUT_VLAT registers generated from dual_graph: %u (removed %d duplicate from %d)",
                 m_out_vlat_registers.size(), removed, static_cast<int>(out_before));
}

// An IN_VLAT node is searched over its outgoing edges and an OUT_VLAT node over its incoming ones.
// Every other choice that depends on the side, such as the far node and the map written, follows
// from the same flag.
void PREDICTION::obtain_vlat_tdb_reg_from_rdg_node(const RDG_NODE& node, bool is_in)
{
    const bool verbose = CFG::RTM_RACAD_VLAT_RESTRICTION_VERBOSE.m_value;
    const RTM_DUAL_GRAPH& dg = get_dual_graph();
    const RTM_DRIX_SLOT_MGR& slots = get_drix_slot_mgr();
    if (verbose)
        RTM_DBG::msg("racad_vlat: looking at rdg_node %d - %s", static_cast<int>(node.get_id()), l_side(is_in));
    const unsigned int begin = is_in ? node.out_begin() : node.in_begin();
    const unsigned int end = is_in ? node.out_end() : node.in_end();
    auto& store = is_in ? m_in_vlat_registers : m_out_vlat_registers;
    for (unsigned int offset = begin; offset < end; ++offset) {
        const unsigned int edge_id = dg.get_combined_edge_from_offset(offset);
        const TDB_NODE* tdb_node = l_keeper_tdb_node(dg, edge_id, slots);
        if (tdb_node == nullptr) continue;
        if (verbose)
            RTM_DBG::msg("\trdg_edge %d - tdb_node (%d) %s", static_cast<int>(edge_id), tdb_node->get_id(),
                         rtm_tdb_node_name(tdb_node).c_str());
        if (is_tdb_node_dont_touch(tdb_node->get_id(), nullptr)) {
            if (verbose) RTM_DBG::msg("\t\tskip as it is DT");
            continue;
        }
        // A timing node that is not a keeper gets no limit of its own. With the extended option
        // on, the search moves one edge further away from the region to look for a keeper there;
        // it goes one step and no more.
        if (!tdb_node->is_keeper()) {
            if (!CFG::RTM_VARIABLE_LATENCY_EXTENDED_CUT_TRANSFERS_RACAD.m_value) {
                if (verbose)
                    RTM_DBG::msg("\t\tskip %d/%s/%s as it is not a keeper", tdb_node->get_id(),
                                 rtm_tdb_node_name(tdb_node).c_str(), l_side(is_in));
                continue;
            }
            const RDG_EDGE& edge = dg.get_edge(edge_id);
            const RDG_NODE_ID far_id = is_in ? edge.get_dst_node_id() : edge.get_src_node_id();
            if (!dg.is_valid_node_id(far_id))
                l_internal_error("node_id < static_cast<RDG_NODE_ID>(m_nodes.size())", __LINE__);
            const RDG_NODE& far = dg.get_node(far_id);
            // The step is taken only through a node with exactly one edge in and one out. That
            // makes the next edge unambiguous and guarantees that the begin offset read below
            // refers to a real edge.
            if (far.num_in_edges() != 1 || far.num_out_edges() != 1) continue;
            const unsigned int next_edge = dg.get_combined_edge_from_offset(is_in ? far.out_begin() : far.in_begin());
            const TDB_NODE* extended = l_keeper_tdb_node(dg, next_edge, slots);
            if (extended == nullptr) continue;
            if (verbose)
                RTM_DBG::msg(
                    "\t\tis non-keeper and next rdg_node is SISO, extend to next rdg_edge (%d) tdb_node (%d) %s",
                    static_cast<int>(next_edge), extended->get_id(), rtm_tdb_node_name(extended).c_str());
            if (!extended->is_keeper()) continue;
            tdb_node = extended;
        }
        // The limit depends on the register and the side, not on the edge it was found through, so
        // reaching the same register again writes its entry anew and adds no second one.
        store[tdb_node->get_id()] = get_vlat_max_move_in_limit(tdb_node, is_in);
    }
}

// Multiplies a stage count from the settings by the requirement of one timing edge. It returns 0
// when no setting exists or the stage count is 0, and -1 when no limit could be derived; otherwise
// a requirement of 500 with 3 stages gives 1500.
int PREDICTION::get_vlat_max_move_in_limit(const TDB_NODE* node, bool is_in) const
{
    const bool verbose = CFG::RTM_RACAD_VLAT_RESTRICTION_VERBOSE.m_value;
    const HDB_INSTANCE_NAME* iname = node->get_iname();
    int a = 0, m = 0;
    const bool a_set = m_object_ptrs.m_ksf->shc_add_pipelining(iname, a, nullptr);
    const bool m_set = m_object_ptrs.m_ksf->shc_add_pipelining_max(iname, m, nullptr);
    const int enter_limit = CFG::RTM_RACAD_VLAT_ENTER_LIMIT.m_value;
    int stages = 0;
    if (a_set && m_set) {
        // Two non-negative settings give the smaller one, so 2 and 5 give 2. If either is negative
        // the larger wins, so 3 and -1 give 3, and 0 and -1 give 0. Both at -1 leave -1, which is
        // replaced by the configured enter limit.
        if (a >= 0 && m >= 0) {
            stages = std::min(a, m);
        } else {
            stages = std::max(a, m);
            if (stages == -1) stages = enter_limit;
        }
    } else if (a_set || m_set) {
        stages = a_set ? a : m;
        if (stages == -1) stages = enter_limit;
    } else {
        return 0;
    }
    // Zero stages are answered before any timing query, because the product would be 0 whatever
    // the requirement is.
    if (stages == 0) {
        if (verbose)
            RTM_DBG::msg("TDB_NODE: (%d) %s is %s - has zero limit -- behaved as DT", node->get_id(),
                         rtm_tdb_node_name(node).c_str(), l_side(is_in));
        return 0;
    }
    int req = l_unconstrained;
    int result = -1;
    // A stage count that is still negative here skips the search and leaves the result at -1.
    if (stages > 0) {
        const TDB_EDGE* found = nullptr;
        // Looks at fanout edges for IN_VLAT and synch edges for OUT_VLAT, and takes the first one
        // that is neither skipped nor unconstrained. The later edges are not compared, so the
        // iteration order decides which requirement is used.
        for (TDB_EDGE_ITER it = is_in ? node->begin_fanout() : node->begin_synch_edges(); it != TDB_NODE::end_edges();
             ++it) {
            const TDB_EDGE* edge = *it;
            if (m_object_ptrs.m_skip->should_skip_edge_helper(edge, false, true, false, true, nullptr, nullptr))
                continue;
            if (edge->get_wc_slack() == l_unconstrained) continue;
            found = edge;
            break;
        }
        if (found != nullptr) {
            RTM_RACAD_TIMING_ANALYSIS::WC_SLACK_DATA data{0, RTM_SLACK(static_cast<int32_t>(0x80000001u), 1)};
            m_racad_timing_analysis->compute_edge_wc_slack(found, data);
            // The requirement is the relationship stored with the computed slack, not the slack
            // value itself. If it is unconstrained, the result stays -1.
            req = data.second.m_relationship;
            // 64 bits, so that a long requirement times the stages cannot wrap
            // into "no limit".
            if (req != l_unconstrained)
                result = static_cast<int>(std::min<int64_t>(static_cast<int64_t>(req) * stages, l_max_limit));
        }
    }
    if (verbose)
        RTM_DBG::msg("TDB_NODE: (%d) %s is %s - ENTER_LIMIT = %d REQ = %d; RESTRICTION = %d", node->get_id(),
                     rtm_tdb_node_name(node).c_str(), l_side(is_in), stages, req, result);
    return result;
}

void PREDICTION::dump_racad_vlat_dont_touch_info() const
{
    char file_name[64];
    // The call number keeps the dumps of separate calls apart, while a file of the same name is
    // overwritten. The fixed text plus the longest possible int takes 50 characters, so the
    // 64-byte buffer cannot cut the name short.
    std::snprintf(file_name, sizeof(file_name), "rtm_racad_dont_touch_tdb_nodes_call%d.txt", m_num_racad_calls);
    std::ofstream os(file_name, std::ios::out | std::ios::trunc);
    if (!os) {
        RTM_DBG::msg("Open failed: %s", file_name);
        return;
    }
    const RTM_DONT_TOUCH_MGR* dont_touch_mgr = m_object_ptrs.m_dont_touch_mgr;
    const RTM_DRIX_SLOT_MGR* slots = m_object_ptrs.m_drix_slot_mgr;
    if (dont_touch_mgr == nullptr)
        os << "!!! RTM_DONT_TOUCH data structures not available. DT reasons will - and other information may - be "
              "missing !!!\n\n";
    for (int i = 0; i < m_tdb_netlist->get_node_count(); ++i) {
        const TDB_NODE* node = nullptr;
        if (!rtm_racad_is_live_node(m_tdb_netlist, i, node) || !rtm_is_timing_node(node)) continue;
        std::string line = "TDB NODE ID = " + std::to_string(i) + " (" + rtm_tdb_node_name(node) + ") --- TYPE: ";
        RACAD_DONT_TOUCH_TYPES reason = RACAD_NOT_DONT_TOUCH;
        // The order of these branches decides what a node is listed as when several apply:
        // don't-touch first, then IN_VLAT, OUT_VLAT and the implied restrictions. A don't-touch
        // register therefore appears without its limit.
        if (is_tdb_node_dont_touch(i, &reason)) {
            line += racad_dont_touch_string[reason];
            line += "\n";
            if (reason == DETERMINED_BY_DONT_TOUCH_MGR && dont_touch_mgr != nullptr && slots != nullptr) {
                RTM_DONT_TOUCH record;
                const RNL_NODE_P handle(node);
                // The manager keeps two kinds of records. A node with a keeper type is looked up
                // through its slot id, any other through its timing node id.
                if (slots->get_drix_type(RTM_DRIX_NODE_TRAIT_KEEPER, handle) != RTM_NODE_TYPE_UNKNOWN)
                    dont_touch_mgr->find_dont_touch(slots->get_id_from_keeper_site(handle), record);
                else
                    dont_touch_mgr->find_dont_touch_tdb_comb_node(i, record);
                line += "\tDT REASON: " + record.get_string(*slots, nullptr, nullptr, true) + "\n";
            }
        } else if (const auto in = m_in_vlat_registers.find(i); in != m_in_vlat_registers.end()) {
            line += "IN_VLAT - limit = " + std::to_string(in->second) + (in->second == 0 ? " ==> DONT_TOUCH\n" : "\n");
        } else if (const auto out = m_out_vlat_registers.find(i); out != m_out_vlat_registers.end()) {
            line +=
                "OUT_VLAT - limit = " + std::to_string(out->second) + (out->second == 0 ? " ==> DONT_TOUCH\n" : "\n");
        } else if (const auto implied = m_implied_restrictions_tdb_nodes.find(i);
                   implied != m_implied_restrictions_tdb_nodes.end()) {
            line += implied->second == IMPLIED_FORWARD_ONLY ? "IMPLIED_FORWARD_ONLY\n" : "IMPLIED_BACKWARD_ONLY\n";
        } else {
            // Nodes without a restriction write nothing; the line already begun for them is
            // dropped.
            continue;
        }
        os << line;
    }
    // These entries are edge ids and not node ids, so they are listed on their own after the node
    // loop. An id without an edge in the netlist is an internal error, since both end nodes are
    // read right away.
    for (const int edge_id : m_bad_lutram_clock_edges) {
        const TDB_EDGE* tdb_edge = m_tdb_netlist->get_edge(edge_id);
        if (tdb_edge == nullptr) l_internal_error("tdb_edge != nullptr", __LINE__);
        const TDB_NODE* src = tdb_edge->get_src_node();
        const TDB_NODE* dst = tdb_edge->get_dst_node();
        os << "TDB EDGE ID = " << edge_id << " -- (" << src->get_id() << " -> " << dst->get_id() << ") --- ("
           << rtm_tdb_node_name(src) << ") -> (" << rtm_tdb_node_name(dst) << ")\n";
    }
}
