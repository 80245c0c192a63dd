// Registers next to partition don't-touch nodes, registers in loops of the
// dual graph, and combinational clouds bounded only by don't-touch keepers.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "host/msg/msg.h"
#include "host/tdb/tdb_netlist.h"
#include "rtm/config/rtm_assert.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_dbg.h"
#include "rtm/config/rtm_misc.h"
#include "rtm/dual_graph/rtm_dual_graph.h"
#include "rtm/dual_graph/rtm_scc.h"
#include "rtm/dual_graph/rtm_skip.h"
#include "rtm/netlist/rtm_rnl_netlist.h"
#include "rtm/prediction/rtm_racad_restrictions.h"
#include "rtm/prediction/rtm_racad_retiming_prediction.h"
#include "rtm/restrictions/rtm_dont_touch.h"

namespace {

using CFG = RTM_CFG;
using PREDICTION = RTM_RACAD_RETIMING_PREDICTION;

[[noreturn]] void l_internal_error(const char* text, int line)
{
    // __FILE__ expands where it is written, so this local copy makes the report name this source;
    // the line number has to come from the caller for the same reason.
    MSG_INTERNAL_ERROR::report(text, "RTM", __FILE__, line);
}

}  // namespace

// One bounded registers group: a connected cloud of combinational nodes with
// the keepers that drive it (sources) and that it drives (destinations).
// Every (node, role) pair a call visits is remembered for the finder's life,
// so that no later call walks it again. Both records are dense per node and
// live as long as the finder: a call costs what it walks, not the netlist.
class BOUNDED_REGISTERS_GROUP_FOUNDER
{
public:
    // TRAVERSE_BOTH is a mode of the whole finder. Entries on the work stack carry only
    // TRAVERSE_FORWARD or TRAVERSE_BACKWARD.
    enum TRAVERSE_DIR : int
    {
        TRAVERSE_FORWARD = 0,
        TRAVERSE_BACKWARD = 1,
        TRAVERSE_BOTH = 2,
    };
    // The values must stay within 0 to 3, because l_key() stores them in two bits.
    // SRC_AND_DST_REGISTER occurs only in the record of the current walk; filing splits it into
    // the two single roles.
    enum NODE_STATUS : uint8_t
    {
        COMB_NODE = 0,
        SRC_REGISTER = 1,
        DST_REGISTER = 2,
        SRC_AND_DST_REGISTER = 3,
    };

    // The prediction is held by reference and has to outlive the finder. Mode and early exit are
    // fixed for the finder's life, since groups filed under one setting would mean something else
    // under another.
    BOUNDED_REGISTERS_GROUP_FOUNDER(const PREDICTION& prediction, const TDB_NETLIST* netlist, TRAVERSE_DIR dir,
                                    bool early_exit_if_registers_are_not_dt)
        : m_traverse_dir(dir),
          m_early_exit_if_registers_are_not_dt(early_exit_if_registers_are_not_dt),
          m_tdb_netlist(netlist),
          m_prediction(prediction)
    {}

    // Returns true when the walk completes a new group, with the lists filled and group_idx at 0
    // or above. Returns false with empty lists when the start was filed earlier, group_idx then
    // being that earlier result, or when an early exit gives up the walk with -2.
    bool found_one_bounded_registers_set(int start_node, std::vector<int>& src_registers,
                                         std::vector<int>& dst_registers, std::vector<int>& comb_nodes, int& group_idx,
                                         TRAVERSE_DIR start_traversal)
    {
        src_registers.clear();
        dst_registers.clear();
        comb_nodes.clear();
        // Every return below overwrites this, which lets identify_skippable_nodes() treat a
        // remaining -1 as an internal error.
        group_idx = -1;
        const TDB_NODE* start = nullptr;
        if (!rtm_racad_is_live_node(m_tdb_netlist, start_node, start)) l_internal_error("start_node", __LINE__);
        TRAVERSE_DIR d = m_traverse_dir;
        if (m_traverse_dir == TRAVERSE_BOTH) {
            if (!start->is_keeper()) l_internal_error("start_node->is_keeper()", __LINE__);
            // start_traversal matters only here. A finder with one fixed direction ignores it, so
            // the value passed by its callers has no effect.
            d = start_traversal;
        } else if (m_traverse_dir != TRAVERSE_FORWARD && m_traverse_dir != TRAVERSE_BACKWARD) {
            l_internal_error("start_traversal == TRAVERSE_FORWARD || start_traversal == TRAVERSE_BACKWARD", __LINE__);
        }
        // Must come before l_group_of(), which indexes the records without a bounds check.
        l_size_records();
        // A keeper walked forward drives the cloud and is a source; walked backward it is fed by
        // the cloud and is a destination. A register between two clouds can therefore belong to
        // two groups, one for each role.
        const NODE_STATUS start_role =
            !start->is_keeper() ? COMB_NODE : (d == TRAVERSE_FORWARD ? SRC_REGISTER : DST_REGISTER);
        if (const int known = l_group_of(start_node, start_role); known != l_unknown) {
            group_idx = known;
            return false;
        }

        l_visit(start_node, start_role);
        // An explicit stack gives a depth-first walk whose depth is not limited by the call stack.
        // It is a member so that its storage is reused by the next call.
        std::vector<std::pair<int, TRAVERSE_DIR>>& work = m_work;
        work.clear();
        work.emplace_back(start_node, d);
        const bool both = m_traverse_dir == TRAVERSE_BOTH;
        while (!work.empty()) {
            const std::pair<int, TRAVERSE_DIR> current_node_info = work.back();
            work.pop_back();
            const TDB_NODE* current_node = nullptr;
            if (!rtm_racad_is_live_node(m_tdb_netlist, current_node_info.first, current_node))
                l_internal_error("current_node", __LINE__);
            const bool forward = current_node_info.second == TRAVERSE_FORWARD;
            for (TDB_EDGE_ITER it = forward ? current_node->begin_fanout() : current_node->begin_synch_edges();
                 it != TDB_NODE::end_edges(); ++it) {
                const TDB_EDGE* edge = *it;
                if (edge == nullptr) l_internal_error("edge", __LINE__);
                if (m_prediction.m_object_ptrs.m_skip->should_skip_edge_for_traversal(edge)) continue;
                // Only the two-way walk applies this further edge filter; the one-way walks rely
                // on the traversal skip alone.
                if (both && m_prediction.should_skip_edge_for_racad_cg(edge, true)) continue;
                const TDB_NODE* next_node = forward ? edge->get_dst_node() : edge->get_src_node();
                if (next_node == nullptr) l_internal_error("next_node", __LINE__);
                const int next = next_node->get_id();
                // The role follows from the direction of the edge just taken: a keeper reached
                // forward is a destination, one reached backward is a source, and a non-keeper is
                // combinational either way.
                NODE_STATUS role = COMB_NODE;
                if (next_node->is_keeper()) {
                    if (forward)
                        role = DST_REGISTER;
                    else if (current_node_info.second == TRAVERSE_BACKWARD)
                        role = SRC_REGISTER;
                    else
                        l_internal_error("current_node_info.second == TRAVERSE_BACKWARD", __LINE__);
                }
                const int known = l_group_of(next, role);
                if (m_early_exit_if_registers_are_not_dt) {
                    if (known != l_unknown) {
                        group_idx = known;
                        // A completed two-way group holds everything connected to it, so a new
                        // walk should never run into one. Only the remains of an abandoned walk,
                        // filed under -2, can turn up here.
                        if (group_idx != -2) l_internal_error("group_idx == -2", __LINE__);
                        // Touching an abandoned group means this cloud contains a keeper that is
                        // not don't-touch, so all nodes met so far are filed under -2 as well.
                        post_process_local_visited_nodes(-2, nullptr, nullptr, nullptr);
                        return false;
                    }
                } else if (!both && known != l_unknown) {
                    // A one-way walk passes over what an earlier walk filed, so its lists hold
                    // only newly met nodes. If two LUTs drive the same register, the register is
                    // listed with the first one's group and not again with the second's.
                    continue;
                }
                uint8_t& seen = m_local_status[static_cast<size_t>(next)];
                if (seen == l_unvisited) {
                    l_visit(next, role);
                } else if ((seen == SRC_REGISTER && role == DST_REGISTER) ||
                           (seen == DST_REGISTER && role == SRC_REGISTER)) {
                    // The same keeper both drives and is driven by the cloud, as when a register
                    // feeds back to itself through logic. The walk then goes on below, because the
                    // second role opens the other direction.
                    seen = SRC_AND_DST_REGISTER;
                } else {
                    // Already met in this role, so nothing new can follow; this is what ends the
                    // walk on combinational cycles.
                    continue;
                }
                if (next_node->is_keeper()) {
                    // One such keeper spoils the whole group, so the walk stops at once. The
                    // keeper was recorded above, so it is filed under -2 too and later walks that
                    // reach it in this role give up there.
                    if (m_early_exit_if_registers_are_not_dt && !m_prediction.is_tdb_node_dont_touch(next, nullptr) &&
                        !m_prediction.is_tdb_node_vlat_dont_touch(next)) {
                        group_idx = -2;
                        post_process_local_visited_nodes(-2, nullptr, nullptr, nullptr);
                        return false;
                    }
                    // The walk turns round at a keeper instead of crossing it: from a destination
                    // it goes back to find the other nodes feeding it, from a source forward to
                    // find the others it drives. In a one-way walk nothing is pushed, so the path
                    // ends at the keeper.
                    if (both) work.emplace_back(next, forward ? TRAVERSE_BACKWARD : TRAVERSE_FORWARD);
                } else if (both) {
                    // Both sides of a combinational node belong to the same cloud, so both are
                    // walked. The way back to where the walk came from is cut off by the role
                    // already recorded.
                    work.emplace_back(next, TRAVERSE_FORWARD);
                    work.emplace_back(next, TRAVERSE_BACKWARD);
                } else {
                    work.emplace_back(next, m_traverse_dir);
                }
            }
        }
        // Only completed walks use up a number, so groups are numbered 0, 1, 2 and so on without
        // gaps for abandoned walks.
        group_idx = m_group_counter++;
        post_process_local_visited_nodes(group_idx, &src_registers, &dst_registers, &comb_nodes);
        return true;
    }

    // Files every node of the call's walk under group_idx (each role it was
    // seen in), fills the lists in the order the walk first met the nodes,
    // and clears the walk's record.
    void post_process_local_visited_nodes(int group_idx, std::vector<int>* src_registers,
                                          std::vector<int>* dst_registers, std::vector<int>* comb_nodes)
    {
        const auto file = [&](int node, NODE_STATUS status) {
            int& slot = m_group_idx[l_key(node, status)];
            // A (node, role) pair is filed once for the finder's life; a second filing would mean
            // that two groups overlap.
            if (slot != l_unknown) l_internal_error("!m_visited_tdb_nodes_group_idx.exists(node_status_key)", __LINE__);
            slot = group_idx;
        };
        // The early exits pass null lists: their nodes are filed and cleared but not handed to the
        // caller.
        const bool lists = src_registers != nullptr && dst_registers != nullptr && comb_nodes != nullptr;
        for (const int node : m_local_nodes) {
            uint8_t& status = m_local_status[static_cast<size_t>(node)];
            // The role is copied before the entry is reset. Resetting only the nodes met readies
            // the record for the next call without a pass over the whole netlist.
            const NODE_STATUS role = static_cast<NODE_STATUS>(status);
            status = l_unvisited;
            if (role == SRC_AND_DST_REGISTER) {
                file(node, SRC_REGISTER);
                file(node, DST_REGISTER);
            } else {
                file(node, role);
            }
            if (!lists) continue;
            switch (role) {
                case SRC_REGISTER:
                    src_registers->push_back(node);
                    break;
                case DST_REGISTER:
                    dst_registers->push_back(node);
                    break;
                case SRC_AND_DST_REGISTER:
                    // Such a register goes on both lists, so adding up the list sizes counts it
                    // twice.
                    src_registers->push_back(node);
                    dst_registers->push_back(node);
                    break;
                case COMB_NODE:
                    comb_nodes->push_back(node);
                    break;
            }
        }
        m_local_nodes.clear();
    }

private:
    // Must differ from every value that can be filed, which are -2 and the group numbers from 0
    // up.
    static constexpr int l_unknown = std::numeric_limits<int>::min();
    // Lies outside the NODE_STATUS values; 0 could not serve because it is COMB_NODE.
    static constexpr uint8_t l_unvisited = 0xFF;

    static size_t l_key(int node, NODE_STATUS status)
    {
        // Gives each node four neighbouring slots: node 5 as DST_REGISTER has key 5 * 4 + 2 = 22.
        // Widening to size_t before the shift keeps large ids from overflowing an int.
        return (static_cast<size_t>(static_cast<uint32_t>(node)) << 2) | static_cast<size_t>(status);
    }

    // Sized on first use, so that a finder that never walks costs nothing.
    void l_size_records()
    {
        // A negative count would become a huge size in the conversion, so it is raised to 0 first.
        const size_t n = static_cast<size_t>(std::max(m_tdb_netlist->get_node_count(), 0));
        if (m_local_status.size() == n) return;
        // The records are indexed by node id, so they cannot follow a netlist whose size changes
        // between two calls.
        if (!m_local_status.empty()) l_internal_error("the netlist's node count is fixed for the finder", __LINE__);
        m_local_status.assign(n, l_unvisited);
        // Four slots per node match l_key(), whose largest result for n nodes is 4 * n - 1.
        m_group_idx.assign(4 * n, l_unknown);
    }

    int l_group_of(int node, NODE_STATUS status) const
    {
        return m_group_idx[l_key(node, status)];
    }

    // To be called only for a node not yet met in this walk, or the node would be listed and filed
    // twice. When a known keeper gains its second role, the status is changed directly instead.
    void l_visit(int node, NODE_STATUS role)
    {
        m_local_status[static_cast<size_t>(node)] = role;
        m_local_nodes.push_back(node);
    }

    // The group of each (node, role) filed so far, l_unknown for none.
    std::vector<int> m_group_idx;
    // The current walk: each node's role (l_unvisited when not met) and the
    // nodes it met, in order.
    std::vector<uint8_t> m_local_status;
    std::vector<int> m_local_nodes;
    std::vector<std::pair<int, TRAVERSE_DIR>> m_work;
    // Numbers are unique within one finder only; two finders both start at 0.
    int m_group_counter = 0;
    const TRAVERSE_DIR m_traverse_dir;
    const bool m_early_exit_if_registers_are_not_dt;
    const TDB_NETLIST* m_tdb_netlist;
    const PREDICTION& m_prediction;
};

void PREDICTION::identify_partition_extra_restrictions()
{
    RACAD_PROFILE_BIN bin("identify_partition_restrictions", "RTM", 0x7FFFFEFFu);
    if (!CFG::RTM_RACAD_IDENTIFY_PARTITION_EXTRA_RESTRICTIONS.m_value) return;
    using FINDER = BOUNDED_REGISTERS_GROUP_FOUNDER;
    // Each direction has its own finder and so its own records: a node filed by a forward walk can
    // still be walked backward. Neither exits early, because registers that are not yet
    // don't-touch are the ones wanted here.
    FINDER forward_finder(*this, m_tdb_netlist, FINDER::TRAVERSE_FORWARD, false);
    FINDER backward_finder(*this, m_tdb_netlist, FINDER::TRAVERSE_BACKWARD, false);
    std::vector<int> curr_src_registers, curr_dst_registers, comb_nodes;
    int group_idx = -1;
    int luts = 0, src_groups = 0, dst_groups = 0, adjacent = 0, marked = 0;
    const RTM_DONT_TOUCH_MGR* dont_touch_mgr = get_dont_touch_mgr();
    const auto reason0 = [&](int id) { return m_is_tdb_node_dont_touch[static_cast<unsigned int>(id)]; };
    // Registers that are already don't-touch are left alone, and the count rises only when the
    // marking call reports success.
    const auto mark_all = [&](const std::vector<int>& ids) {
        for (const int id : ids)
            if (!reason0(id) &&
                mark_tdb_node_as_extra_racad_dont_touch(id, RACAD_DONT_TOUCH_ON_FF_NEXT_TO_PARTITION_DT_LUT))
                ++marked;
    };
    for (int i = 0; i < m_tdb_netlist->get_node_count(); ++i) {
        const TDB_NODE* node = nullptr;
        if (!rtm_racad_is_live_node(m_tdb_netlist, i, node) || node->is_keeper() || !reason0(i)) continue;
        // A node whose only fanin comes from a keeper that is itself don't-touch is passed over.
        // The size test also makes it valid to dereference the first fanin.
        if (node->get_oterm() != nullptr && node->fanin_edges_size() == 1) {
            const TDB_NODE* src = (*node->begin_fanin())->get_src_node();
            if (src != nullptr && src->is_keeper() && reason0(src->get_id())) continue;
        }
        RTM_DONT_TOUCH record;
        dont_touch_mgr->find_dont_touch_tdb_comb_node(i, record);
        // The tests run in order, so a record with types from both pairs is walked forward only.
        if (record.m_types.test(8) || record.m_types.test(11)) {
            ++luts;
            // False means an earlier start already covered this node. If A drives B and both
            // qualify, the walk from A files B, so B adds to luts but forms no group of its own.
            if (!forward_finder.found_one_bounded_registers_set(i, curr_src_registers, curr_dst_registers, comb_nodes,
                                                                group_idx, FINDER::TRAVERSE_FORWARD))
                continue;
            // The start is combinational and a forward walk gives keepers the destination role
            // only, so a source here would mean that the roles are wrong.
            if (!curr_src_registers.empty()) l_internal_error("curr_src_registers.empty()", __LINE__);
            ++dst_groups;
            mark_all(curr_dst_registers);
            adjacent += static_cast<int>(curr_src_registers.size() + curr_dst_registers.size());
        } else if (record.m_types.test(9) || record.m_types.test(10)) {
            ++luts;
            if (!backward_finder.found_one_bounded_registers_set(i, curr_src_registers, curr_dst_registers, comb_nodes,
                                                                 group_idx, FINDER::TRAVERSE_FORWARD))
                continue;
            // The mirror of the forward case: a backward walk can record keepers as sources only.
            if (!curr_dst_registers.empty()) l_internal_error("curr_dst_registers.empty()", __LINE__);
            if (!curr_src_registers.empty()) {
                ++src_groups;
                mark_all(curr_src_registers);
            } else {
                ++dst_groups;
            }
            adjacent += static_cast<int>(curr_src_registers.size() + curr_dst_registers.size());
        }
    }
    RTM_DBG::msg("Number of dont touch luts due to partitions = %d (%d src FFs group, %d dst FFs group)", luts,
                 src_groups, dst_groups);
    RTM_DBG::msg("Number of registers adjacent to these luts = %d", adjacent);
    RTM_DBG::msg("Number of registers marked as RACAD_DONT_TOUCH_PARTITION_EXTRA = %d", marked);
}

void PREDICTION::identify_registers_in_loops()
{
    RACAD_PROFILE_BIN bin("identify_registers_in_loops", "RTM", 0x7FFFFFFFu);
    if (!CFG::RTM_RACAD_ENABLE_LOOP_REG_GROUPING.m_value) return;
    // The loops come from components computed earlier; this function does not build them, so it
    // cannot go on without them.
    if (m_object_ptrs.m_dual_graph_scc == nullptr)
        l_internal_error("m_object_ptrs.m_dual_graph_scc != nullptr", __LINE__);
    const RTM_DUAL_GRAPH& dg = get_dual_graph();
    const RTM_SCC& scc = get_dual_graph_scc();
    const RTM_DRIX_SLOT_MGR& slots = get_drix_slot_mgr();
    const bool verbose = CFG::RTM_RACAD_LOOP_REG_VERBOSE.m_value;
    const uint64_t num_groups = scc.get_num_groups();
    m_scc_loops.clear();
    // One list per component, so that g indexes the components and the lists alike.
    m_scc_loops.resize(num_groups);
    RTM_DBG::msg("Number of SCC loops = %d", static_cast<int>(num_groups));
    for (uint64_t g = 0; g < num_groups; ++g) {
        const std::vector<unsigned int>& nodes = scc.get_group_node_list(g);
        if (verbose) {
            RTM_DBG::msg("SCC Loop id = %d, size = %lu", static_cast<int>(g), static_cast<unsigned long>(nodes.size()));
            for (const unsigned int n : nodes) RTM_DBG::msg("\t%d", static_cast<int>(n));
        }
        for (const unsigned int n : nodes) {
            if (!dg.is_valid_node_id(n))
                l_internal_error("node_id < static_cast<RDG_NODE_ID>(m_nodes.size())", __LINE__);
            const RDG_NODE& node = dg.get_node(n);
            for (unsigned int offset = node.out_begin(); offset < node.out_end(); ++offset) {
                // The node's range holds offsets, not edge ids, so each offset is translated
                // before the edge is looked up.
                const unsigned int edge_id = dg.get_combined_edge_from_offset(offset);
                if (!dg.is_valid_edge_id(edge_id)) l_internal_error("is_valid_edge_id(edge_id)", __LINE__);
                const RDG_EDGE& edge = dg.get_edge(edge_id);
                if (edge.get_reg_count() == 0) continue;
                // Edges whose minimum register count is 0 are left out unless the option asks for
                // all registers in loops.
                if (edge.get_reg_min() == 0 && !CFG::RTM_RACAD_INCLUDE_ALL_REGISTERS_IN_LOOP.m_value) continue;
                // A destination outside every component means that the edge leads out of the
                // loops, so its register is not collected.
                if (scc.node_id_to_group_id(edge.get_dst_node_id()) == RTM_INVALID_SCC_GROUP_ID) continue;
                const RNL_NODE_P keeper = edge.get_keeper_node(slots);
                // Only a keeper that is present and not is_rtm() is asked for its netlist node,
                // which is read on the next line.
                if (!keeper.is_present() || keeper.is_rtm()) continue;
                TDB_NODE* tdb_node = const_cast<TDB_NODE*>(keeper.get_tdb_node());
                m_scc_loops[g].push_back(tdb_node);
                if (verbose)
                    RTM_DBG::msg("Loop #%d: %d->%d tdb_node=(%d)%s", static_cast<int>(g),
                                 static_cast<int>(edge.get_src_node_id()), static_cast<int>(edge.get_dst_node_id()),
                                 tdb_node->get_id(), rtm_tdb_node_name(tdb_node).c_str());
            }
        }
    }
    int found = 0, marked = 0;
    for (size_t g = 0; g < m_scc_loops.size(); ++g) {
        for (const TDB_NODE* tdb_node : m_scc_loops[g]) {
            const int id = tdb_node->get_id();
            // Skips registers that are don't-touch already, so found counts only the candidates
            // for marking.
            if (m_is_tdb_node_dont_touch[static_cast<unsigned int>(id)]) continue;
            ++found;
            // The marking call may report false, which is why marked can be lower than found in
            // the message.
            if (mark_tdb_node_as_extra_racad_dont_touch(id, RACAD_DONT_TOUCH_REG_IN_LOOP)) ++marked;
            if (verbose)
                RTM_DBG::msg("Loop #%d: Mark this as don't touch (%d)%s", static_cast<int>(g), id,
                             rtm_tdb_node_name(tdb_node).c_str());
        }
    }
    // The lists serve only to carry registers from the collecting pass to the marking pass, so no
    // node pointers are kept after the call.
    m_scc_loops.clear();
    RTM_DBG::msg("Number of loop registers that are marked as dont touch = %d (found = %d)", marked, found);
}

void PREDICTION::identify_skippable_nodes()
{
    RACAD_PROFILE_BIN bin("identify_skippable_nodes", "RTM", 0x7FFFFEFFu);
    if (!CFG::RTM_RACAD_CG_SKIP_DT_REGS_BOUNDED_NODES.m_value) return;
    if (m_tdb_netlist == nullptr) l_internal_error("m_tdb_netlist", __LINE__);
    using FINDER = BOUNDED_REGISTERS_GROUP_FOUNDER;
    // The two-way walk gathers the whole cloud with all its bounding keepers, and the early exit
    // drops it at the first keeper that is not don't-touch. One finder serves the whole loop so
    // that no cloud is walked twice.
    FINDER finder(*this, m_tdb_netlist, FINDER::TRAVERSE_BOTH, true);
    std::vector<int> src_registers, dst_registers, comb_nodes;
    int curr_group_idx = -1;
    int groups = 0, skipped = 0, with_comb = 0;
    // The same test as the finder's early exit; the two must stay alike or the check on completed
    // groups below would fail.
    const auto is_dt = [&](int id) { return is_tdb_node_dont_touch(id, nullptr) || is_tdb_node_vlat_dont_touch(id); };
    for (int i = 0; i < m_tdb_netlist->get_node_count(); ++i) {
        const TDB_NODE* node = nullptr;
        // Starting only from don't-touch keepers loses nothing, since a group with any other
        // keeper is rejected anyway. A cloud with no keeper on its border is not reached.
        if (!rtm_racad_is_live_node(m_tdb_netlist, i, node) || !node->is_keeper() || !is_dt(i)) continue;
        // The keeper is tried as source of the cloud it drives and as destination of the cloud
        // that feeds it; these are usually two different groups.
        for (const FINDER::TRAVERSE_DIR start : {FINDER::TRAVERSE_FORWARD, FINDER::TRAVERSE_BACKWARD}) {
            if (finder.found_one_bounded_registers_set(i, src_registers, dst_registers, comb_nodes, curr_group_idx,
                                                       start)) {
                ++groups;
                bool all_registers_are_dt = true;
                for (const int r : src_registers) all_registers_are_dt = all_registers_are_dt && is_dt(r);
                for (const int r : dst_registers) all_registers_are_dt = all_registers_are_dt && is_dt(r);
                if (!all_registers_are_dt)
                    l_internal_error("all_registers_are_dt || !early_exit_if_registers_are_not_dt", __LINE__);
                // A group can consist of keepers alone, as when one register feeds another
                // directly; it then has no node to skip.
                if (!comb_nodes.empty()) {
                    ++with_comb;
                    for (const int c : comb_nodes) m_skippable_tdb_nodes.insert(c);
                }
            } else {
                if (curr_group_idx == -1) l_internal_error("curr_group_idx != -1", __LINE__);
                // Counts starts, not clouds: each don't-touch keeper and direction that ends in an
                // abandoned group adds one, so a single cloud can be counted several times.
                if (curr_group_idx == -2) ++skipped;
            }
        }
    }
    RTM_DBG::msg("Number of bounded regs groups with at least one DT reg = %d (%d skipped)", groups, skipped);
    RTM_DBG::msg("Number of bounded regs groups that are all DT = %d (with comb nodes = %d)", groups, with_comb);
    RTM_DBG::msg("Number of skippable comb nodes bounded by all DT regs = %u", m_skippable_tdb_nodes.size());
}
