// Restrictions derived from the clock-transfer view: cross-clock,
// multi-clock and multi-requirement sites, isolated register slots, and the
// per-atom skip states.
#include <algorithm>
#include <climits>
#include <string>
#include <utility>
#include <vector>

#include "host/cdb/cdb_atom.h"
#include "host/cdb/cdb_atom_iter.h"
#include "host/gen/gen_profile_bins.h"
#include "host/ktl/ktl_support.h"
#include "host/msg/msg.h"
#include "host/put/put.h"
#include "host/put/put_ranges.h"
#include "ktl_hash_lite_sys.h"
#include "rtm/config/rtm_assert.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_prl_grain.h"
#include "rtm/timing/rtm_common_timing_analysis.h"
#include "rtm/constraint_graph/rtm_constraint_graph.h"
#include "rtm/config/rtm_dbg.h"
#include "rtm/restrictions/rtm_dont_touch.h"
#include "rtm/netlist/rtm_drix_slot.h"
#include "rtm/dual_graph/rtm_dual_graph.h"
#include "rtm/config/rtm_file_init.h"
#include "rtm/config/rtm_ksf.h"
#include "rtm/dual_graph/rtm_skip.h"
#include "rtm/config/rtm_stats.h"
#include "rtm/timing/rtm_timing_analysis_debug.h"

// Turns clock-transfer and requirement data into restrictions on nodes and register slots. One
// entry point first collects, node by node and possibly on several threads, the cross-clock,
// multi-clock and conflicting-requirement sites. It then applies them on the calling thread to the
// don't-touch manager and, when one is given, the constraint graph, and ends with a pass over
// isolated slots. The two phases communicate through two maps and a per-node vector, so nothing is
// restricted until every node has been examined. Separately, a bit per atom is computed that marks
// the atoms to skip.
RTM_FILE_INIT();

using CFG = RTM_CFG;

namespace {

// Equals -2147483647, one above INT_MIN. It is only a starting value: collect tests
// m_is_initialized before it compares m_requirement, so a real requirement with this value would
// still be handled.
constexpr int l_no_req = static_cast<int>(0x80000001u);
// Index into RTM_STATS::INT_STATS, raised by one for each slot that make_isolated_slots_dont_touch
// restricts.
constexpr int l_stat_self_ct_dont_touch = 24;

// The multi-requirement state of one node during one restriction pass.
struct MULTI_REQ_INFO
{
    // Edge whose requirement is the current baseline; it is replaced when the scan restarts the
    // baseline on the other side of the node.
    RNL_EDGE_P m_first_edge;
    // Set only together with m_multiple. It equals m_first_edge when one edge alone carries two or
    // more requirements, and phase 2 relies on that equality to choose where the second value
    // comes from.
    RNL_EDGE_P m_second_edge;
    int m_requirement = l_no_req;
    // True once an edge has supplied a baseline; it must be true whenever m_multiple is, which
    // phase 2 asserts.
    bool m_is_initialized = false;
    // Final once set: both scan loops stop on it, so the first conflict found is the one reported.
    bool m_multiple = false;
    // Side on which m_first_edge was found; it matters only under the opposite-sides exemption.
    RTM_COMMON_TIMING_ANALYSIS::DIRECTION m_side = RTM_COMMON_TIMING_ANALYSIS::DIRECTION_BOTH;
};

using CROSS_CLK_MAP = KTL_HASH_LITE<int, std::pair<int, RTM_COMMON_TIMING_ANALYSIS::DIRECTION>, KTL_OPS<int, void>>;
using MULTI_CLK_MAP = KTL_HASH_LITE<int, KTL_SMALL_VECTOR<unsigned int>, KTL_OPS<int, void>>;

// Verbose lines that also need the host's debug channel at level 2.

std::string l_node_name(RNL_NODE_P node, const RNL_NETLIST* rnl) { return node.get_string_name(rnl); }

std::string l_edge_name(RNL_EDGE_P edge, const RNL_NETLIST* rnl)
{
    std::string text;
    edge_string_name<RNL_EDGE_P, RNL_NETLIST>(edge, rnl, text);
    return text;
}

// Sizes a map's buckets for a hint as a size-hinted construction does.
template <class MAP>
void l_size_for_hint(MAP& map, int hint)
{
    // Computes five quarters of the hint, rounded up, so the hinted number of entries fills at
    // most 80 percent of the buckets: a hint of 24 asks for a prime from 30. The caller's hint is
    // a tenth of an int or 24, so 5 * h + 3 cannot overflow.
    const unsigned int h = static_cast<unsigned int>(hint);
    map.resize_hash(ktl_hash_lite_get_next_prime((5 * h + 3) / 4));
}

}  // namespace

// ---------------------------------------------------------------------------
// Cross-clock, multi-clock and multi-requirement sites
// ---------------------------------------------------------------------------

void RTM_COMMON_TIMING_ANALYSIS::identify_cross_clock_dont_touch_tdb_nodes()
{
    // Without a graph, sites are only recorded in the don't-touch manager. Without a map,
    // combinational sites can be handled only outside retimer mode, because comb_rdg_node asserts
    // a map there.
    add_cross_clock_constraints_and_dont_touches(nullptr, nullptr);
}

// Finds the sites in phase 1 and restricts them in phase 2. The constraint graph is optional, and
// each use is guarded. The node map must be null outside retimer mode and present in it, but this
// is checked only when a combinational site is reached.
void RTM_COMMON_TIMING_ANALYSIS::add_cross_clock_constraints_and_dont_touches(
    RTM_CONSTRAINT_GRAPH* constraint_graph, const NODE_TO_RDG_NODE_ID* node_to_rdg_node_id)
{
    GEN_SCOPED_PROFILE_BIN bin("add_cross_clock_constraints_and_dont_touches", "RTM");
    RTM_ASSERT(m_tdb_netlist);
    RTM_ASSERT(m_drix_slot_mgr != nullptr);
    RTM_ASSERT(m_skip != nullptr);

    const bool make_cross_clk = CFG::RTM_MAKE_ALL_CROSS_CLK_TRANSFER_DT.m_value;
    const bool make_multi_clk = CFG::RTM_MAKE_ALL_MULTI_CLK_TRANSFERS_DT.m_value;
    const bool make_all_multireqs = CFG::RTM_MAKE_ALL_MULTIREQS_DT.m_value;
    // Either setting can permit different requirements on the two sides of a node; the second
    // counts only outside racad mode, and depop mode disables both.
    const bool allow_opposite_sides =
        (CFG::RTM_ALLOW_DIFF_REQS_OF_SAME_CLK_TRANSFER_ON_OPPO_SIDES.m_value && !m_depop_mode) ||
        (CFG::RTM_ALLOW_DIFF_REQS_OF_SAME_CLK_TRANSFER_ON_OPPO_SIDES_NON_RACAD.m_value && !m_racad_mode &&
         !m_depop_mode);
    // Retimer mode is the absence of the other two modes. It decides whether a combinational site
    // is recorded by its dual-graph id or by the node itself.
    const bool retimer_mode = !m_racad_mode && !m_depop_mode;
    const RNL_NETLIST* rnl = m_rnl_netlist;

    const int n = get_node_universe_size();
    // One element per node id, sized before any worker starts and not resized afterwards, so
    // threads handling different ids can write their elements without a lock.
    std::vector<MULTI_REQ_INFO> multi_req_info(static_cast<size_t>(n));
    // Expects about a tenth of the nodes to be sites, with a floor: 1000 nodes give 100, while 100
    // nodes give 24.
    const int hint = std::max(n / 10, 24);
    CROSS_CLK_MAP cross_clk_map;
    MULTI_CLK_MAP multi_clk_map;
    l_size_for_hint(cross_clk_map, hint);
    l_size_for_hint(multi_clk_map, hint);

    // Phase 1: collection. A node's cross-clock entry and transfer list go
    // to `emit` (the maps take them in node order); its requirement state
    // is its own slot of multi_req_info.
    using CROSS_ENTRY = std::pair<int, DIRECTION>;
    // Examines one node. It may run on several threads at once, so it writes only to the lists
    // passed in, the node's own multi_req_info element and whatever the two emit callables reach.
    // Absent and skipped nodes emit nothing and keep a default requirement state, which is why
    // phase 2 need not repeat the skip test.
    auto collect = [&](int rnl_node_id, CT_LIST& fanout_cts, CT_LIST& fanin_cts, auto&& emit_cross, auto&& emit_multi) {
        const RNL_NODE_P node = get_universe_node(rnl_node_id);
        if (!node.is_present() || skip_node(node)) return;
        // The lists are reused from node to node, so they are emptied here to keep one node's
        // transfers from being counted for the next.
        fanout_cts.clear();
        fanin_cts.clear();
        get_cts_for_node(node, fanout_cts, DIRECTION_FANOUT);
        get_cts_for_node(node, fanin_cts, DIRECTION_FANIN);

        bool has_cross = false;
        if (make_cross_clk) {
            // The last cross-clock transfer found is the node's entry.
            CROSS_ENTRY cross;
            for (unsigned int ct : fanout_cts)
                if (m_rtm_domain_mgr.is_cross_clock_transfer(ct)) {
                    cross = std::make_pair(static_cast<int>(ct), DIRECTION_FANOUT);
                    has_cross = true;
                }
            // Scanned after the fan-outs, so a fan-in transfer wins: if fan-out transfer 3 and
            // fan-in transfer 5 both cross clocks, the entry is 5 with DIRECTION_FANIN.
            for (unsigned int ct : fanin_cts)
                if (m_rtm_domain_mgr.is_cross_clock_transfer(ct)) {
                    cross = std::make_pair(static_cast<int>(ct), DIRECTION_FANIN);
                    has_cross = true;
                }
            if (has_cross) emit_cross(rnl_node_id, cross);
        }

        // A node with a cross-clock entry is left out, so it gets at most one of the two clock
        // restrictions. When make_cross_clk is off, has_cross stays false and such a node can
        // still qualify here through its number of transfers.
        if (make_multi_clk && !has_cross) {
            CT_LIST all_cts = fanin_cts;
            for (unsigned int ct : fanout_cts) all_cts.push_back(ct);
            // std::unique drops only adjacent duplicates, so the list must be sorted first. Fan-in
            // {2, 5} with fan-out {5} becomes {2, 5} and is emitted; {5} on both sides shrinks to
            // {5} and is not.
            std::sort(all_cts.begin(), all_cts.end());
            all_cts.erase(std::unique(all_cts.begin(), all_cts.end()), all_cts.end());
            if (all_cts.size() >= 2) emit_multi(rnl_node_id, std::move(all_cts));
        }

        MULTI_REQ_INFO& info = multi_req_info[static_cast<size_t>(rnl_node_id)];
        // Holds only when each side sees exactly one transfer and it is the same one. The fan-out
        // side may then have a different requirement from the fan-in side, but requirements within
        // a side must still agree.
        const bool exemption =
            allow_opposite_sides && fanout_cts.size() == 1 && fanin_cts.size() == 1 && fanout_cts[0] == fanin_cts[0];
        // Fan-outs come first, then synchronous fan-ins. The baseline carries over from the first
        // pass to the second, which is how a conflict between the sides is noticed.
        for (int pass = 0; pass < 2 && !info.m_multiple; ++pass) {
            const DIRECTION side = pass == 0 ? DIRECTION_FANOUT : DIRECTION_FANIN;
            const RNL_EDGE_RANGE range = pass == 0 ? node.fanouts(rnl) : node.synch_edges(rnl);
            for (RNL_EDGE_ITER it = range.first; it != range.second && !info.m_multiple; ++it) {
                const RNL_EDGE_P edge = *it;
                // Skipped edges neither set the baseline nor cause a conflict.
                if (m_skip->should_skip_edge_helper(edge, true, true, true, false, nullptr, nullptr)) continue;
                const EDGE_REQS reqs = get_edge_reqs(edge);
                // One edge with several requirements is already a conflict, even under the
                // exemption. Storing the edge as both first and second tells phase 2 to read both
                // values from it.
                if (reqs.get_count() >= 2) {
                    info.m_first_edge = edge;
                    info.m_second_edge = edge;
                    info.m_requirement = reqs.get_first_req();
                    info.m_is_initialized = true;
                    info.m_multiple = true;
                    info.m_side = side;
                    if (rtm_ta_dont_touch_verbose())
                        RTM_DBG::msg("make tdb node unmovable, reqs=%d, tid=%d (%s) [%s]", reqs.get_count(),
                                     rnl_node_id, l_node_name(node, rnl).c_str(), l_edge_name(edge, rnl).c_str());
                    break;
                }
                const int requirement = reqs.get_first_req();
                if (!info.m_is_initialized) {
                    info.m_first_edge = edge;
                    info.m_requirement = requirement;
                    info.m_side = side;
                    info.m_is_initialized = true;
                    continue;
                }
                if (exemption && info.m_side != side) {
                    // Requirements are compared within one side only.
                    info.m_first_edge = edge;
                    // The baseline restarts once at most, at the first usable fan-in edge. With
                    // fan-outs at 1000 and fan-ins at 500 and 500 there is no conflict; with
                    // fan-ins at 500 and 700 the second one is reported against 500.
                    info.m_requirement = requirement;
                    info.m_side = side;
                    continue;
                }
                // Comparing with the baseline alone is enough, since values that are not all equal
                // must include one that differs from it: 1000, 1000, 500 is caught at the third
                // edge.
                if (requirement == info.m_requirement) continue;
                info.m_second_edge = edge;
                info.m_multiple = true;
                if (rtm_ta_dont_touch_verbose())
                    RTM_DBG::msg("make tdb node unmovable, reqs=%d != %d, tid=%d (%s); (%s) / (%s)", info.m_requirement,
                                 requirement, rnl_node_id, l_node_name(node, rnl).c_str(),
                                 l_edge_name(info.m_first_edge, rnl).c_str(), l_edge_name(edge, rnl).c_str());
            }
        }
    };
    auto insert_cross = [&](int id, const CROSS_ENTRY& entry) { cross_clk_map[id] = entry; };
    auto insert_multi = [&](int id, CT_LIST&& cts) { multi_clk_map[id] = std::move(cts); };
    CT_LIST fanout_cts;
    CT_LIST fanin_cts;
    // The serial loop is taken when there is one worker, when the nodes would fit in a single
    // part, outside retimer mode, or when verbose lines are on.
    const int workers = PUT_PROCESSOR_MANAGER::get_max_threads(INT_MAX);
    // Verbose lines keep their order on this thread; other modes' node
    // filters stay on it too.
    if (workers <= 1 || n <= static_cast<int>(RTM_PRL_PART_WALKED) || !retimer_mode || rtm_ta_dont_touch_verbose()) {
        for (int rnl_node_id = 0; rnl_node_id < n; ++rnl_node_id)
            collect(rnl_node_id, fanout_cts, fanin_cts, insert_cross, insert_multi);
    } else {
        struct PART
        {
            // Each part buffers its own finds, because the shared maps may not be written from
            // several threads.
            std::vector<std::pair<int, CROSS_ENTRY>> m_cross;
            std::vector<std::pair<int, CT_LIST>> m_multi;
        };
        // Rounds up so that a short last part is counted: if a part held 1000 ids, 2500 nodes
        // would make 3 parts.
        const size_t num_parts = (static_cast<size_t>(n) + RTM_PRL_PART_WALKED - 1) / RTM_PRL_PART_WALKED;
        std::vector<PART> parts(num_parts);
        put_for_ranges(num_parts, size_t{1}, [&](size_t first, size_t last) {
            // Scratch lists belong to the range being run; sharing the outer pair would let
            // threads overwrite each other's transfers.
            CT_LIST part_fanout_cts;
            CT_LIST part_fanin_cts;
            for (size_t p = first; p < last; ++p) {
                PART& part = parts[p];
                const int lo = static_cast<int>(p * RTM_PRL_PART_WALKED);
                // The last part stops at n, which keeps ids inside the node universe and
                // multi_req_info.
                const int hi = std::min(n, lo + static_cast<int>(RTM_PRL_PART_WALKED));
                for (int rnl_node_id = lo; rnl_node_id < hi; ++rnl_node_id)
                    collect(
                        rnl_node_id, part_fanout_cts, part_fanin_cts,
                        [&](int id, const CROSS_ENTRY& entry) { part.m_cross.emplace_back(id, entry); },
                        [&](int id, CT_LIST&& cts) { part.m_multi.emplace_back(id, std::move(cts)); });
            }
        });
        // Parts are merged in index order and each holds ascending ids, so the maps receive their
        // entries in the same order as in the serial loop, however the threads were scheduled.
        for (PART& part : parts) {
            for (const auto& [id, entry] : part.m_cross) insert_cross(id, entry);
            for (auto& [id, cts] : part.m_multi) insert_multi(id, std::move(cts));
        }
    }

    // The dual-graph node of a combinational site: -1 outside the retimer
    // (which must pass no node map), the map's entry in the retimer.
    auto comb_rdg_node = [&](RNL_NODE_P node) -> int {
        if (!retimer_mode) {
            RTM_ASSERT(node_to_rdg_node_id == nullptr);
            return -1;
        }
        RTM_ASSERT(node_to_rdg_node_id != nullptr);
        // Callers take -1 to mean that the graph did not reach this node, and must test for it
        // before casting the id back to uint32_t.
        return static_cast<int>(node_to_rdg_node_id->get_id(node));
    };
    auto log_unreached = [&](int rnl_node_id, RNL_NODE_P node) {
        if (rtm_ta_dont_touch_verbose_channel())
            RTM_DBG::msg("Skipping making tdb node comb unmovable since unreached: tid=%d (%s)", rnl_node_id,
                         l_node_name(node, rnl).c_str());
    };

    // Phase 2: restriction.
    for (int rnl_node_id = 0; rnl_node_id < n; ++rnl_node_id) {
        // This loop stays serial and goes in id order, as it changes the shared constraint graph
        // and don't-touch manager.
        const RNL_NODE_P node = get_universe_node(rnl_node_id);
        if (!node.is_present()) continue;
        // Chooses the form of every restriction below: a slot site is restricted through its slot
        // id, any other node as combinational logic.
        const bool is_slot_site =
            m_drix_slot_mgr->get_drix_type(RTM_DRIX_NODE_TRAIT_KEEPER, node) != RTM_NODE_TYPE_UNKNOWN;

        // The entry is looked up with exists first because operator[] adds missing ids, which
        // insert_cross depends on.
        if (make_cross_clk && cross_clk_map.size() != 0 && cross_clk_map.exists(rnl_node_id)) {
            const std::pair<int, DIRECTION> entry = cross_clk_map[rnl_node_id];
            const unsigned int ct = static_cast<unsigned int>(entry.first);
            const bool found_in_fanout = entry.second == DIRECTION_FANOUT;
            if (is_slot_site) {
                const int slot_id = m_drix_slot_mgr->get_id_from_keeper_site(node);
                // The graph is updated only if there is one; the don't-touch record is made either
                // way.
                if (constraint_graph != nullptr) constraint_graph->make_reg_unmovable(slot_id);
                get_dont_touch_mgr()->add_cross_clk_transfer_reg(slot_id, ct, found_in_fanout);
                if (rtm_ta_dont_touch_verbose())
                    RTM_DBG::msg("mark reg tdb node unmovable: tid=%d (%s), ct_found_in_fanout=%s cross_clk_ct= %d ",
                                 rnl_node_id, l_node_name(node, rnl).c_str(), found_in_fanout ? "T" : "F", entry.first);
            } else {
                const int rdg = comb_rdg_node(node);
                bool restricted = true;
                // The mode has to be tested before the id: outside retimer mode comb_rdg_node
                // returns -1 for every node, and the unreached branch would otherwise swallow them
                // all.
                if (!retimer_mode) {
                    get_dont_touch_mgr()->add_cross_clk_transfer_comb(node, ct, found_in_fanout);
                } else if (rdg == -1) {
                    log_unreached(rnl_node_id, node);
                    // An unreached node gets no restriction, so the "mark" line below must not be
                    // logged for it.
                    restricted = false;
                } else {
                    if (constraint_graph != nullptr) constraint_graph->make_node_unmovable(static_cast<uint32_t>(rdg));
                    get_dont_touch_mgr()->add_cross_clk_transfer_comb(
                        static_cast<unsigned int>(rdg), rnl->get_atom_from_node(node), ct, found_in_fanout);
                }
                if (restricted && rtm_ta_dont_touch_verbose())
                    RTM_DBG::msg("mark comb tdb node unmovable: tid=%d (%s) ---> rdgid=%d ct_found_in_fanout=%s "
                                 "cross_clk_ct= %d ",
                                 rnl_node_id, l_node_name(node, rnl).c_str(), rdg, found_in_fanout ? "T" : "F",
                                 entry.first);
            }
        }

        // Cannot hold for a node that was restricted as cross-clock above, because collect emits
        // to one map or the other.
        if (make_multi_clk && multi_clk_map.size() != 0 && multi_clk_map.exists(rnl_node_id)) {
            // A reference into the map, so the list is handed to the don't-touch manager without
            // first being copied out.
            CT_LIST& cts = multi_clk_map[rnl_node_id];
            if (is_slot_site) {
                const int slot_id = m_drix_slot_mgr->get_id_from_keeper_site(node);
                if (constraint_graph != nullptr) constraint_graph->make_reg_unmovable(slot_id);
                get_dont_touch_mgr()->add_multi_clk_transfers_reg(slot_id, cts);
                if (rtm_ta_dont_touch_verbose())
                    RTM_DBG::msg("mark reg tdb node unmovable: tid=%d (%s), num_cts= %lu ", rnl_node_id,
                                 l_node_name(node, rnl).c_str(), static_cast<unsigned long>(cts.size()));
            } else {
                const int rdg = comb_rdg_node(node);
                bool restricted = true;
                // Same order as for cross-clock sites: mode first, then the unreached test, then
                // the graph and the record.
                if (!retimer_mode) {
                    get_dont_touch_mgr()->add_multi_clk_transfers_comb(node, cts);
                } else if (rdg == -1) {
                    log_unreached(rnl_node_id, node);
                    restricted = false;
                } else {
                    if (constraint_graph != nullptr) constraint_graph->make_node_unmovable(static_cast<uint32_t>(rdg));
                    get_dont_touch_mgr()->add_multi_clk_transfers_comb(static_cast<unsigned int>(rdg),
                                                                       rnl->get_atom_from_node(node), cts);
                }
                if (restricted && rtm_ta_dont_touch_verbose())
                    RTM_DBG::msg("mark comb tdb node unmovable: tid=%d (%s) ---> rdgid=%d num_cts= %lu ", rnl_node_id,
                                 l_node_name(node, rnl).c_str(), rdg, static_cast<unsigned long>(cts.size()));
            }
        }

        // Independent of the two clock checks, so a node may get this restriction in addition to
        // one of them.
        if (multi_req_info[static_cast<size_t>(rnl_node_id)].m_multiple) {
            RTM_ASSERT(multi_req_info[rnl_node_id].m_is_initialized);
            const MULTI_REQ_INFO& info = multi_req_info[static_cast<size_t>(rnl_node_id)];
            const RNL_EDGE_P e1 = info.m_first_edge;
            const RNL_EDGE_P e2 = info.m_second_edge;
            // Phase 1 kept the edges and just one requirement, so the values to record are queried
            // again here.
            const EDGE_REQS reqs1 = get_edge_reqs(e1);
            const int r1 = reqs1.get_first_req();
            // For a single edge with requirements 1000 and 500, both come from that edge: r1 =
            // 1000, r2 = 500. For two edges, r2 is the first requirement of the second edge.
            const int r2 = e2 == e1 ? reqs1.get_second_req() : get_edge_reqs(e2).get_first_req();
            // With RTM_MAKE_ALL_MULTIREQS_DT off, a conflict restricts only nodes that
            // is_node_super_ct_site accepts; for the rest it is dropped, with at most a log line.
            const bool restrict_node = make_all_multireqs || is_node_super_ct_site(node);
            if (is_slot_site) {
                if (restrict_node) {
                    const int slot_id = m_drix_slot_mgr->get_id_from_keeper_site(node);
                    if (constraint_graph != nullptr) constraint_graph->make_reg_unmovable(slot_id);
                    get_dont_touch_mgr()->add_multi_reqs_reg_2(slot_id, e1, r1, e2, r2);
                } else if (rtm_ta_dont_touch_verbose()) {
                    RTM_DBG::msg("removing multireq dt from slot: %s", l_node_name(node, rnl).c_str());
                }
            } else {
                if (rtm_ta_dont_touch_verbose_channel())
                    RTM_DBG::msg("make tdb node comb unmovable tid=%d (%s)", rnl_node_id,
                                 l_node_name(node, rnl).c_str());
                const int rdg = comb_rdg_node(node);
                // The mode is part of this test because -1 is also the normal result outside
                // retimer mode, where the node must still reach the restriction below.
                if (retimer_mode && rdg == -1) {
                    log_unreached(rnl_node_id, node);
                } else if (restrict_node) {
                    if (!retimer_mode) {
                        get_dont_touch_mgr()->add_multi_reqs_comb_2(node, e1, r1, e2, r2);
                    } else {
                        if (constraint_graph != nullptr)
                            constraint_graph->make_node_unmovable(static_cast<uint32_t>(rdg));
                        get_dont_touch_mgr()->add_multi_reqs_comb_2(static_cast<unsigned int>(rdg),
                                                                    rnl->get_atom_from_node(node), e1, r1, e2, r2);
                    }
                } else if (rtm_ta_dont_touch_verbose_channel()) {
                    RTM_DBG::msg("removing multireq dt from rdg node: %d", rdg);
                }
            }
        }
    }

    // Runs whatever the cross-clock, multi-clock and multi-requirement settings say.
    make_isolated_slots_dont_touch(constraint_graph);
}

// ---------------------------------------------------------------------------
// Isolated register slots
// ---------------------------------------------------------------------------

void RTM_COMMON_TIMING_ANALYSIS::make_isolated_slots_dont_touch(RTM_CONSTRAINT_GRAPH* constraint_graph)
{
    // Restricts a slot when a transfer on one of its edges uses, on the slot's side, a clock that
    // has no transfer to itself. Example: with transfers A to A and A to B but none from B to B, a
    // slot fed by an A to B edge is restricted, since B is the clock on its side. A table built
    // per transfer first keeps the later edge scan down to array reads.
    RTM_ASSERT(m_drix_slot_mgr != nullptr);
    const RNL_NETLIST* rnl = m_rnl_netlist;
    const int n = get_node_universe_size();
    // Per transfer and side (0 source, 1 destination): its clock there has no
    // transfer to itself. Without such a transfer no edge scan finds one.
    const unsigned int num_ct = m_rtm_domain_mgr.get_num_ct();
    // Two flags per transfer, at 2 * ct + side: transfer 3 uses element 6 for its source clock and
    // element 7 for its destination clock.
    std::vector<unsigned char> no_self_ct(2 * static_cast<size_t>(num_ct), 0);
    bool any_no_self_ct = false;
    for (unsigned int ct = 0; ct < num_ct; ++ct) {
        const std::pair<int, int> clk_pair = m_rtm_domain_mgr.get_clk_pair(ct);
        for (int side = 0; side < 2; ++side) {
            const int clock = side == 0 ? clk_pair.first : clk_pair.second;
            unsigned int self_ct = 0;
            bool found = false;
            m_rtm_domain_mgr.find_ct_index(clock, clock, self_ct, found);
            no_self_ct[2 * ct + static_cast<unsigned int>(side)] = found ? 0 : 1;
            // Stays false when every clock involved has a self transfer; the scan below then skips
            // all edges.
            any_no_self_ct = any_no_self_ct || !found;
        }
    }
    CT_LIST cts;
    for (int id = 0; id < n; ++id) {
        const RNL_NODE_P node = get_universe_node(id);
        if (!node.is_present() || skip_node(node) || !m_drix_slot_mgr->is_node_keeper_site(node)) continue;
        RTM_DONT_TOUCH_MGR* dont_touch_mgr = get_dont_touch_mgr();
        // A node that already has such a don't-touch gets no second record and is not counted in
        // the statistic.
        if (dont_touch_mgr->is_node_unremoveable_dont_touch(node)) continue;

        RNL_EDGE_P trigger_edge;
        bool isolated = false;
        for (int side = 0; side < 2 && !isolated && any_no_self_ct; ++side) {
            // The side number must match the one used for the table: on fan-out edges the slot
            // launches, so the source clock is checked; on synchronous fan-in edges it captures,
            // so the destination clock is checked.
            const RNL_EDGE_RANGE range = side == 0 ? node.fanouts(rnl) : node.synch_edges(rnl);
            for (RNL_EDGE_ITER it = range.first; it != range.second && !isolated; ++it) {
                const RNL_EDGE_P edge = *it;
                // get_ct_id_list adds to the list without emptying it, so transfers of the
                // previous edge would otherwise count for this one.
                cts.clear();
                get_ct_id_list(edge, cts);
                for (unsigned int ct : cts) {
                    // Guards the table index below, as the table was sized from num_ct.
                    RTM_ASSERT(ct < num_ct);
                    if (no_self_ct[2 * ct + static_cast<unsigned int>(side)] != 0) {
                        // The first edge that qualifies ends all three loops and is the one named
                        // in the don't-touch record.
                        trigger_edge = edge;
                        isolated = true;
                        break;
                    }
                }
            }
        }
        if (!isolated) continue;

        const int slot_id = m_drix_slot_mgr->get_id_from_keeper_site(node);
        if (constraint_graph != nullptr) constraint_graph->make_reg_unmovable(slot_id);
        // There is no conflicting pair here, so the record takes the one edge and its first
        // requirement.
        dont_touch_mgr->add_multi_reqs_reg_1(slot_id, trigger_edge, get_edge_reqs(trigger_edge).get_first_req());
        RTM_STATS::INT_STATS[l_stat_self_ct_dont_touch].fetch_add(1);
        if (rtm_ta_dont_touch_verbose())
            RTM_DBG::msg("make tdb node unmovable because of absence of self clock transfer tid=%d (%s)", id,
                         l_node_name(node, rnl).c_str());
    }
}

// ---------------------------------------------------------------------------
// Atom skip states
// ---------------------------------------------------------------------------

void RTM_COMMON_TIMING_ANALYSIS::get_skip_states_for_atoms()
{
    // Builds one bit per atom, indexed by atom id; a set bit means skip. An atom is skipped when
    // its hierarchy is not enabled in a skyhop compile, or when it is not modifiable and the setup
    // setting says to ignore such atoms.
    RTM_ASSERT(m_atom_netlist != nullptr);
    // Starts from an empty vector so that a repeated call does not keep bits from an earlier one;
    // resizing alone would leave the old bits in place.
    m_atom_skip_states = KTL_BOOL_VECTOR();
    const int max_id = cdb_get_max_atom_id_from_atom_netlist(m_atom_netlist, CDB_TRAVERSE::FLATTEN);
    // Ids start at 0, so a highest id of 9 needs 10 bits. A negative highest id leaves the vector
    // empty.
    if (max_id >= 0) m_atom_skip_states.resize(static_cast<unsigned int>(max_id) + 1, false);

    const bool skyhop = CFG::RTM_ENABLE_SKYHOP_COMPILE;
    const bool ignore_non_modifiable = CFG::RTM_SETUP_CONSTRAINT_IGNORE_NON_MODIFIABLE.m_value;
    // With neither reason active the atom walk is avoided; the vector is already sized and all
    // false, so lookups by atom id still work.
    if (!skyhop && !ignore_non_modifiable) return;
    // m_ksf is needed only in a skyhop compile and may be null otherwise.
    RTM_ASSERT(!skyhop || m_ksf != nullptr);

    const bool log = rtm_ta_extra_verbose_channel();
    for (CDB_ATOM_ITERATOR<true> it(m_atom_netlist, CDB_TRAVERSE::FLATTEN); !it.at_end(); ++it) {
        const CDB_ATOM_NODE* atom = *it;
        if (atom == nullptr) continue;
        const unsigned int bit = static_cast<unsigned int>(atom->get_id());
        RTM_ASSERT(bit < m_atom_skip_states.size());
        if (skyhop) {
            // Testing the bit first avoids the hierarchy query for an atom that is already marked.
            if (!m_atom_skip_states[bit] && !m_ksf->is_shc_hierarchy_enabled(atom->get_instance_name()))
                m_atom_skip_states.set(bit);
            if (m_atom_skip_states[bit] && log)
                RTM_DBG::msg("skipping node %s in skyhop compile", atom->get_string_hpath().c_str());
        }
        if (ignore_non_modifiable) {
            // An atom already marked by the skyhop check is not asked again; bits are only ever
            // set in this loop, so the two reasons combine as an "or".
            if (!m_atom_skip_states[bit] && !atom->is_modifiable()) m_atom_skip_states.set(bit);
            if (m_atom_skip_states[bit] && log)
                RTM_DBG::msg("skipping non-modifiable %s", atom->get_string_hpath().c_str());
        }
    }
}
