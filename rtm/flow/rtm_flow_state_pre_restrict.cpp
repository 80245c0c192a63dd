// Slots of the run state that no clock reaches: routing-element and
// input-term slots that may hold no register.
#include <utility>
#include <vector>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>
#include <tbb/task_group.h>

#include "host/cfg/cfg.h"
#include "host/put/put.h"
#include "ktl_bool_vector_sys.h"
#include "rtm/clock/rtm_clock_map.h"
#include "rtm/config/rtm_assert.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_dbg.h"
#include "rtm/config/rtm_file_init.h"
#include "rtm/config/rtm_profile_bin.h"
#include "rtm/constraint_graph/rtm_constraint_graph.h"
#include "rtm/dual_graph/rtm_domain_mgr.h"
#include "rtm/dual_graph/rtm_dual_graph.h"
#include "rtm/flow/rtm_flow_state.h"
#include "rtm/flow/rtm_parallel_pass_guard.h"
#include "rtm/netlist/rtm_drix_slot.h"
#include "rtm/netlist/rtm_rnl_netlist.h"
#include "rtm/timing/rtm_common_timing_analysis.h"
#include "rtm/timing/rtm_timing_analysis_iterator.h"

// Finds slots that no relevant clock can reach and bars registers from them before retiming moves
// any there. The work has two phases: tasks judge the edges side by side and write only a flag per
// edge, then the calling thread turns the flags into constraints in edge order. A slot is judged
// by the clock transfers relevant at either end of its edge. The constraint graph is read in the
// first phase and changed in the second, so the two must not overlap.
RTM_FILE_INIT();

namespace {

// The union of two nodes' relevant transfers. A node without any has an
// empty vector, so the shorter side counts as false beyond its end.
KTL_BOOL_VECTOR l_union(const KTL_BOOL_VECTOR& a, const KTL_BOOL_VECTOR& b)
{
    const KTL_BOOL_VECTOR& longer = a.size() >= b.size() ? a : b;
    const KTL_BOOL_VECTOR& shorter = a.size() >= b.size() ? b : a;
    // The two vectors need equal length before they are merged. With sizes 3 and 5, the copy of
    // the shorter grows by two false bits and then takes in the longer. Two empty vectors give an
    // empty result.
    KTL_BOOL_VECTOR result = shorter;
    result.resize(longer.size(), false);
    result |= longer;
    return result;
}

// Whether some relevant transfer's clock reaches the slot; true also when the
// transfers name no clock-source term at all.
bool l_has_clock_access(const KTL_BOOL_VECTOR& cts, const RTM_DOMAIN_MGR& domain_mgr,
                        const RTM_NEAREST_CLOCK_MAP* clock_map, const RTM_DRIX_SLOT& slot)
{
    // One reachable transfer is enough. If no transfer is set, the loop finds nothing and the slot
    // counts as unreachable.
    for (unsigned int ct = 0; ct < cts.size(); ++ct) {
        if (!cts[ct]) continue;
        const std::pair<int, int> clocks = domain_mgr.get_clk_pair(ct);
        std::vector<const CDB_ATOM_OTERM*> terms;
        // A clock the map does not list (none does while the map is off)
        // contributes nothing.
        auto collect = [&](int clock_id) {
            // A negative clock id stands for no clock on that side of the transfer, and ids beyond
            // the map's table are passed over instead of indexing past its end.
            if (clock_id < 0 || clock_map == nullptr ||
                static_cast<size_t>(clock_id) >= clock_map->get_clock_id_to_oterm_vec().size())
                return;
            const std::vector<const CDB_ATOM_OTERM*>& oterms = clock_map->get_clock_oterms(clock_id);
            terms.insert(terms.end(), oterms.begin(), oterms.end());
        };
        collect(clocks.first);
        // A transfer within one clock names it twice; its terms are collected once.
        if (clocks.second != clocks.first) collect(clocks.second);
        // Without a source term there is nothing to prove the slot out of reach, so it keeps its
        // access. A single such transfer settles it, even if others do name terms. With no clock
        // map, therefore, only slots without a relevant transfer are restricted. Past this line
        // the map cannot be null, since terms come only from it.
        if (terms.empty()) return true;
        for (const CDB_ATOM_OTERM* term : terms)
            if (clock_map->get_nearest_clock_re_hop_id(term, slot) != -1) return true;
    }
    return false;
}

}  // namespace

void RTM_FLOW_STATE::pre_restrict_drix_slots()
{
    RTM_PROFILE_BIN bin("pre_restrict_drix_slots", 0x7FFFFFFF);
    // Read once, on the first call; a later change of the setting has no effect in the same
    // process.
    static const bool s_parallel = cfg_is_on("rtm_parallel_pre_restrict_drix_slots", true);

    RTM_ASSERT(m_dual_graph != nullptr && m_constraint_graph != nullptr && m_drix_slot_mgr != nullptr);
    RTM_ASSERT(m_timing_analysis != nullptr && m_timing_analysis->m_common_timing_analysis != nullptr);
    const RTM_DUAL_GRAPH& dual_graph = *m_dual_graph;
    RTM_CONSTRAINT_GRAPH& constraint_graph = *m_constraint_graph;
    const RTM_DRIX_SLOT_MGR& slot_mgr = *m_drix_slot_mgr;
    const RNL_NETLIST* rnl = slot_mgr.rnl_netlist();
    const RTM_DOMAIN_MGR& domain_mgr = m_timing_analysis->m_common_timing_analysis->get_domain_mgr();
    const RTM_NEAREST_CLOCK_MAP* clock_map = m_clock_map.get();
    const bool dump = RTM_CFG::RTM_DUMP_TIMING_CONSTRAINTS.m_value;

    PUT_SCOPED_PARALLEL_CLAIM claim(1, 0, true);
    RTM_PARALLEL_PASS_GUARD guard(&constraint_graph);
    // The option decides how the constraint graph is prepared for updates. The batch opened here
    // must be closed by the matching branch at the end of the method.
    if (s_parallel) {
        guard.start_batch();
        guard.start_multi_threaded();
    } else {
        claim.start();
    }

    // Workers decide; the restrictions and their debug lines follow in edge
    // order on the calling thread, so the log does not depend on the schedule.
    const unsigned int num_edges = dual_graph.get_num_edges();
    // One char per edge, not vector<bool>: the tasks write neighbouring elements at the same time,
    // and packed bits would share a byte and race.
    std::vector<char> restrict_edge(num_edges, 0);
    auto decide = [&](unsigned int edge_id) {
        RTM_ASSERT(dual_graph.is_valid_edge_id(edge_id));
        const RDG_EDGE& edge = dual_graph.get_edge(edge_id);
        // An edge with neither end in the graph has no transfers to judge. Without this test it
        // would look like a slot that no clock reaches.
        if (edge.get_src_node_id() == 0xFFFFFFFF && edge.get_dst_node_id() == 0xFFFFFFFF) return;
        const RTM_DRIX_SLOT slot = slot_mgr.get_slot_from_slot_id(edge.get_drix_slot_id());
        if (slot.get_type() != RTM_NODE_TYPE_ITERM && slot.get_type() != RTM_NODE_TYPE_RE) return;
        const RNL_NODE_P anchor_node = rnl->find_node(slot.get_id());
        RTM_ASSERT(anchor_node != nullptr);
        const RNL_NODE_P keeper = slot_mgr.get_keeper_site_from_anchor_node(anchor_node);
        // A slot whose keeper site is a register or latch is left alone, whatever the clocks say.
        if (keeper != nullptr && keeper->is_reg_or_latch()) return;
        // A register in the slot sits between the two nodes, so transfers relevant to either of
        // them count.
        const KTL_BOOL_VECTOR cts = l_union(constraint_graph.get_relevant_cts(edge.get_src_node_id()),
                                            constraint_graph.get_relevant_cts(edge.get_dst_node_id()));
        if (!l_has_clock_access(cts, domain_mgr, clock_map, slot)) restrict_edge[edge_id] = 1;
    };
    if (num_edges > 0) {
        tbb::task_group_context context;
        tbb::parallel_for(
            tbb::blocked_range<unsigned int>(0, num_edges, 4096),
            [&](const tbb::blocked_range<unsigned int>& range) {
                for (unsigned int edge_id = range.begin(); edge_id != range.end(); ++edge_id) decide(edge_id);
            },
            tbb::auto_partitioner(), context);
    }

    unsigned int num_restricted = 0;
    for (unsigned int edge_id = 0; edge_id < num_edges; ++edge_id) {
        if (!restrict_edge[edge_id]) continue;
        const RTM_DRIX_SLOT slot = slot_mgr.get_slot_from_slot_id(dual_graph.get_edge(edge_id).get_drix_slot_id());
        if (dump) RTM_DBG::msg("Disabling %s since it cannot access any clocks", slot.get_string(slot_mgr).c_str());
        // As in disable_ce_sclr_leims(), zero bounds from the slot to itself keep registers out of
        // it.
        const bool added = constraint_graph.add_slot_restriction_constraint(slot.get_id(), slot.get_id(),
                                                                            RBF_EDGE::RESTRICT_SLOT_USE, 0, 0, nullptr);
        if (!s_parallel && added) ++num_restricted;
    }

    if (s_parallel) {
        // Multi-threaded mode ends before the batch is closed, so the closing update runs with the
        // graph back in single-threaded use.
        guard.end_multi_threaded();
        constraint_graph.end_batch_constraint_update_for_non_timing(num_restricted);
    }
    RTM_DBG::msg("Restricted %u slots since they did not have access to any clocks", num_restricted);
}
