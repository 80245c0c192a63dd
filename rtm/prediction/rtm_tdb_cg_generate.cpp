// Building the constraint graph from the timing netlist and the restriction
// stores, keeping its weights current, and the short-path passes.
#include <atomic>
#include <cstddef>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/partitioner.h>

#include "host/gen/gen_profile_bins.h"
#include "host/msg/msg.h"
#include "host/tdb/tdb_netlist.h"
#include "rtm/config/rtm_assert.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_dbg.h"
#include "rtm/config/rtm_prl_grain.h"
#include "rtm/constraint_graph/rtm_rbf_edge.h"
#include "rtm/dual_graph/rtm_skip.h"
#include "rtm/netlist/rtm_rnl_netlist.h"
#include "rtm/prediction/rtm_racad_retiming_prediction.h"
#include "rtm/prediction/rtm_tdb_cg_adapter.h"
#include "rtm/prediction/rtm_tdb_cg_parallel.h"

namespace {

using CFG = RTM_CFG;
using CG = RTM_TDB_CG_ADAPTER;
using EDGE = CG::EDGE_TDB_CG;
using FACTOR = CG::WEIGHT_PERIOD_ADJ_FACTOR;
using TA = RTM_RACAD_TIMING_ANALYSIS;

// A profile bin of the engine, open for a scope.
struct L_BIN : GEN_SCOPED_PROFILE_BIN
{
    explicit L_BIN(const char* name) : GEN_SCOPED_PROFILE_BIN(name, "RTM") {}
};

// Maps a ct to its SCT index, held as a short throughout the graph. The assert keeps the index
// below 32767, so the narrowing cast cannot change it. Callers must deal with a ct of -1 first,
// because the cast to unsigned would turn it into a huge index.
short l_sct_of(const RTM_DOMAIN_MGR& dm, short ct)
{
    const unsigned int u = dm.find_super_ct_index(static_cast<unsigned int>(ct));
    RTM_ASSERT(u < (unsigned) std::numeric_limits<short>::max());
    return static_cast<short>(u);
}

// For log lines only; each entry is followed by a comma, so {1, 4} gives "1,4,".
std::string l_sct_text(const CG::SCT_LIST& list)
{
    std::string text;
    for (short s : list) text += std::to_string(s) + ",";
    return text;
}

// Both kinds count as short-path, so an edge that identify_short_path_simple_pipeline_edges() has
// retyped is still seen by the passes that count or adjust short-path weights.
bool l_is_short(CG::EDGE_TDB_CG_TYPE t)
{
    return t == CG::EDGE_TDB_CG_TIMING_SHORT_PATH || t == CG::EDGE_TDB_CG_TIMING_SHORT_PATH_SIMPLE_PIPELINE;
}

// Calls body(i) for i in [0, n): a TBB loop (grain 4096) under
// RTM_PARALLELIZE_RTM_TDB_CG_ADAPTER, else in order.
template <class BODY>
void l_for_each(size_t n, BODY&& body)
{
    if (!CFG::RTM_PARALLELIZE_RTM_TDB_CG_ADAPTER.m_value) {
        for (size_t i = 0; i < n; ++i) body(i);
        return;
    }
    // The bodies run at the same time on several threads and in no fixed order, so a body passed
    // here must write only to what belongs to its own index i.
    tbb::parallel_for(
        tbb::blocked_range<size_t>(0, n, 4096),
        [&](const tbb::blocked_range<size_t>& r) {
            for (size_t i = r.begin(); i != r.end(); ++i) body(i);
        },
        tbb::auto_partitioner());
}

// Renumbers the side records in edge order, so that the loops over the
// edges (the condensation, skip data, the pre-solve of every solve) read
// them in order rather than in the order the parallel build appended them
// or the sort left them. Left as they are while the flip cache or orphans
// of removed router-only edges hold side records no edge points at.
void l_order_side_records_by_edges(CG& cg)
{
    if (!cg.m_edge_vec_cache.empty() || cg.m_num_orphan_secondaries != 0 ||
        cg.m_edges_secondary.size() != cg.m_edge_vec.size())
        return;
    L_BIN bin("order side records");
    const size_t n = cg.m_edge_vec.size();
    const auto renumber = [&](size_t i) {
        EDGE& e = cg.m_edge_vec[i];
        e = EDGE(e.get_src_node_id(), e.get_dst_node_id(), e.get_edge_id(), static_cast<EDGE::SECONDARY_IDX>(i));
    };
    if (rtm_tdb_cg_threads(n, RTM_PRL_MIN_RECORDS) < 2) {
        std::vector<CG::EDGE_SECONDARY> ordered(n);
        for (size_t i = 0; i < n; ++i) {
            // The record has to be fetched through the old index before renumber(i) overwrites
            // that index with i. In the other order, each edge would pick up whatever record
            // happened to sit at position i.
            ordered[i] = cg.m_edges_secondary[cg.m_edge_vec[i].get_secondary_idx()];
            renumber(i);
        }
        cg.m_edges_secondary.swap(ordered);
    } else {
        // Ordered out of place into rooms the workers fill, then copied
        // back: a new vector's own fill would take the calling thread.
        using ROOM = RTM_TDB_CG_ROOM<CG::EDGE_SECONDARY>;
        const std::unique_ptr<ROOM[]> ordered(new ROOM[n]);
        l_for_each(n, [&](size_t i) {
            std::memcpy(ordered[i].bytes, &cg.m_edges_secondary[cg.m_edge_vec[i].get_secondary_idx()],
                        sizeof(CG::EDGE_SECONDARY));
            renumber(i);
        });
        rtm_tdb_cg_copy_rooms(cg.m_edges_secondary.data(), ordered.get(), n);
    }
    cg.invalidate_pre_solve_wc_slacks();
}

}  // namespace

// Looks up both indices for a netlist edge. An edge without a ct returns false with ct and sct
// both -1, and the callers then leave it out of the graph; otherwise both are set and the result
// is true.
bool RTM_RACAD_RETIMING_PREDICTION::get_edge_sct_ct(int edge_id, short& ct, short& sct) const
{
    RTM_ASSERT(edge_id >= 0 && edge_id < m_tdb_netlist->get_edge_count());
    ct = sct = -1;
    ct = m_racad_timing_analysis->get_edge_ct(edge_id);
    if (ct == -1) return false;
    const RTM_DOMAIN_MGR& dm = m_racad_timing_analysis->get_domain_mgr();
    const unsigned int num_ct = dm.get_num_ct();
    // Valid values run from 0 to num_ct - 1. The unsigned compare also catches negative values
    // other than -1, since they become very large numbers.
    if (static_cast<unsigned int>(ct) >= num_ct)
        MSG_INTERNAL_ERROR::report_varg("RTM", __FILE__, __LINE__, "ct_index = %d size = %ld", ct,
                                        static_cast<long>(num_ct));
    sct = l_sct_of(dm, ct);
    return true;
}

// Builds the graph in one of two ways. With a null list it decides afresh which SCTs are skipped
// and covers all the others; with a list it keeps the present edges and appends those of the named
// SCTs. Both ways then share the keeper flags, the timing pass over the nodes, the non-timing
// edges and the post-processing, in that order.
void CG::generate_graph(SCT_LIST* target_scts)
{
    L_BIN bin("RTM_TDB_CG_ADAPTER::generate_graph()");
    const RTM_DOMAIN_MGR& dm = m_rtm_racad->get_racad_timing_analysis().get_domain_mgr();
    const unsigned int u = dm.get_num_superct();
    RTM_ASSERT(u < (unsigned) std::numeric_limits<short>::max());
    // Must be empty by the time of post-processing: l_order_side_records_by_edges() does nothing
    // while this cache holds entries.
    m_edge_vec_cache.clear();
    if (target_scts == nullptr) {
        // Resizing to zero first drops the old bits. A single resize would set only the newly
        // added ones and leave flags from an earlier build standing.
        m_is_node_connected.resize(0, false);
        m_is_node_connected.resize(static_cast<unsigned int>(l_tdb_node_count()), false);
        m_is_sct_skipped.resize(0, false);
        m_is_sct_skipped.resize(u, false);
        SCT_LIST skipped;
        for (unsigned int s = 0; s < u; ++s) {
            const bool skip = m_rtm_racad->should_racad_constraint_graph_skip_superct(static_cast<short>(s), false);
            m_is_sct_skipped.set(s, skip);
            if (skip) skipped.push_back(static_cast<short>(s));
        }
        // The test on u keeps a design with no SCTs at all from counting as "all disabled", since
        // 0 == 0 would hold. The adjacency list is still rebuilt before the early return, so that
        // it agrees with the edge vector.
        if (u != 0 && skipped.size() == u) {
            RTM_DBG::msg("All SCTs are disabled, so no edges are created for RACAD graph");
            sort_and_rebuild_adj_list();
            return;
        }
        if (!skipped.empty())
            RTM_DBG::msg("%d SCTs are skipped for graph generation: %s", static_cast<int>(skipped.size()),
                         l_sct_text(skipped).c_str());
        // A netlist edge can be met twice, once as fanout of its source (long) and once as
        // synchronous fanin of its destination (short). With 1000 netlist edges, room for 2000 is
        // set aside up front; host edges come on top of that.
        const size_t reserve = 2 * static_cast<size_t>(m_tdb_netlist->get_edge_count());
        m_edge_vec.reserve(reserve);
        m_edges_secondary.reserve(reserve);
    } else {
        RTM_DBG::msg("Old graph size = %lu", static_cast<unsigned long>(m_edge_vec.size()));
        // Each listed SCT must still be marked as skipped, or its edges would be added a second
        // time. The marks are cleared before the node pass because
        // create_long_and_short_path_edges() reads them to tell SCTs in the graph from those still
        // left out.
        for (short sct : *target_scts) {
            RTM_ASSERT(is_sct_skipped(sct));
            m_is_sct_skipped.set(static_cast<unsigned int>(sct), false);
        }
        RTM_DBG::msg("Generate additional edges for %lu SCTs: %s", static_cast<unsigned long>(target_scts->size()),
                     l_sct_text(*target_scts).c_str());
    }

    // The keeper flag of every node, read per edge end by the edge
    // constructors and the condensation.
    struct L_KEEPERS
    {
        std::vector<uint8_t>& keepers;
        // Swapping with an empty vector releases the memory, which clear() would keep. It happens
        // when generate_graph() returns, after the post-processing, because the condensation still
        // reads the flags.
        ~L_KEEPERS() { std::vector<uint8_t>().swap(keepers); }
    } const keepers{m_gen_keepers};
    {
        const size_t n = static_cast<size_t>(m_tdb_netlist->get_node_count());
        m_gen_keepers.assign(n, 0);
        const auto flag = [&](size_t id) {
            const TDB_NODE* node = m_tdb_netlist->get_node(static_cast<int>(id));
            // One whole byte per node lets the workers write neighbouring flags without touching
            // each other's. Empty slots and nodes with id -1 get 0, so the vector can be indexed
            // by any node id.
            m_gen_keepers[id] = node != nullptr && node->get_id() != -1 && node->is_keeper() ? 1 : 0;
        };
        if (n < RTM_PRL_MIN_RECORDS) {
            for (size_t id = 0; id < n; ++id) flag(id);
        } else {
            l_for_each(n, flag);
        }
    }
    std::atomic<int> num_one_dst{0};
    {
        L_BIN loop("parallelized portion of initial graph construction");
        const size_t n = static_cast<size_t>(m_tdb_netlist->get_node_count());
        const auto nodes = [&](size_t begin, size_t end) {
            APPEND_BATCH batch(*this);
            int count = 0;
            for (size_t id = begin; id != end; ++id) {
                const TDB_NODE* node = m_tdb_netlist->get_node(static_cast<int>(id));
                if (node != nullptr && node->get_id() != -1) count += create_long_and_short_path_edges(node, target_scts);
            }
            batch.flush();
            // Relaxed order is enough: the value is only a sum, and it is read after the loop over
            // the nodes has finished.
            num_one_dst.fetch_add(count, std::memory_order_relaxed);
        };
        if (CFG::RTM_PARALLELIZE_RTM_TDB_CG_ADAPTER.m_value)
            tbb::parallel_for(
                tbb::blocked_range<size_t>(0, n, 256),
                [&](const tbb::blocked_range<size_t>& r) { nodes(r.begin(), r.end()); }, tbb::auto_partitioner());
        else
            nodes(0, n);
    }
    {
        L_BIN non_timing("Non-timing edge creation");
        l_non_timing_edges(target_scts);
    }
    RTM_DBG::msg("rtm_tdb_cg list has %lu edges (of which %d have 1 dst edge)",
                 static_cast<unsigned long>(m_edge_vec.size()), num_one_dst.load());
    l_post_process_and_shrink(num_one_dst.load());
}

// Creates the timing edges of one node, then its restriction edges to and from the host. Returns
// how many of the two directions, long and short, got exactly one edge: one fanout and three fanin
// edges give 1, one of each gives 2, and a skipped node gives 0.
int CG::create_long_and_short_path_edges(const TDB_NODE* node, SCT_LIST* target_scts)
{
    const RTM_RACAD_RETIMING_PREDICTION& p = *m_rtm_racad;
    const int id = node->get_id();
    if (p.should_skip_tdb_node_for_racad_cg(id)) return 0;
    const bool timing_node = rtm_is_timing_node(node);
    if (timing_node && (p.should_skip_tdb_keeper_node_for_racad_cg(id) ||
                        should_skip_keeper_node_for_target_sct_list(id, target_scts, false)))
        return 0;
    const RTM_SKIP* skip_rules = p.m_object_ptrs.m_skip;

    bool has_first = false;
    short first_ct = -1;
    int first_edge_id = -1;
    int num_long = 0, num_short = 0, num_skipped = 0;
    // One pass over fanout (long) or synchronous fanin (short) edges.
    const auto pass = [&](TDB_EDGE_ITER it, bool is_short) {
        int count = 0;
        for (; it != TDB_NODE::end_edges(); ++it) {
            const TDB_EDGE* e = *it;
            if (e == nullptr) continue;
            // The node itself is the source in the long pass and the destination in the short
            // pass, so the end still to be checked is the opposite one.
            const int other = is_short ? e->get_src_id() : e->get_dst_id();
            if (p.should_skip_tdb_node_for_racad_cg(other)) continue;
            if (skip_rules != nullptr && skip_rules->should_skip_edge_for_traversal(e)) continue;
            if (p.should_skip_edge_for_racad_cg(e, false)) continue;
            short ct = -1, sct = -1;
            if (!p.get_edge_sct_ct(e->get_id(), ct, sct)) continue;
            if (target_scts != nullptr) {
                bool has_single_sct = false;
                if (should_skip_edge_for_target_sct_list(e->get_id(), target_scts, has_single_sct)) {
                    // Counts edges passed over because they lie outside the target list, except
                    // those whose single SCT is still skipped. The remaining count shows that the
                    // node also has edges in SCTs that are not part of this incremental step.
                    if (!(has_single_sct && is_sct_skipped(sct))) ++num_skipped;
                    continue;
                }
            }
            create_tdb_cg_edge(e, sct, is_short, ct);
            // The first long edge accepted supplies the SCT and edge id for the restriction edges
            // of a non-keeper node further down. Short edges never set it.
            if (!is_short && !has_first) {
                has_first = true;
                first_ct = ct;
                first_edge_id = e->get_id();
            }
            ++count;
        }
        return count;
    };
    num_long = pass(node->begin_fanout(), false);
    if (!p.m_dont_model_short_path_edges) num_short = pass(node->begin_synch_edges(), true);
    // Taken before the counts may be zeroed below, so the return value still reflects the edges
    // really created.
    const int result = (num_long == 1 ? 1 : 0) + (num_short == 1 ? 1 : 0);
    // In an incremental build, a node with edges outside the target list is treated as having
    // none. While short paths are modelled, the test below then returns early and no further
    // restriction edges are added for it.
    if (target_scts != nullptr && num_skipped > 0) num_long = num_short = 0;

    RACAD_DONT_TOUCH_TYPES type = RACAD_NOT_DONT_TOUCH;
    const bool dt = p.is_tdb_node_dont_touch(id, &type);
    const bool fw = p.is_tdb_node_implied_forward_only(id);
    const bool bw = p.is_tdb_node_implied_backward_only(id);
    if (!p.m_dont_model_short_path_edges && num_long == 0 && num_short == 0) return result;
    if (!dt && !fw && !bw) return result;

    const int host = get_host_node_id();
    // Don't-touch wins over the one-way restrictions and gives a pair of edges of the same kind,
    // one each way. Otherwise forward-only runs from node to host and backward-only from host to
    // node, and a node that is both gets one of each. Both callers below pass weight 0.
    const auto restriction_edges = [&](const auto& make) {
        if (dt) {
            const EDGE_TDB_CG_TYPE kind = convert_to_dt_edge_type(type);
            make(id, host, kind);
            make(host, id, kind);
        } else if (fw) {
            make(id, host, EDGE_TDB_CG_FW_ONLY);
            if (bw) make(host, id, EDGE_TDB_CG_BW_ONLY);
        } else {
            make(host, id, EDGE_TDB_CG_BW_ONLY);
        }
    };
    // A keeper can belong to several SCTs, so its restriction edges carry the node's whole SCT
    // list and no netlist edge (-1). A node without any long edge goes the same way, as there is
    // no first ct to take an SCT from.
    if (node->is_keeper() || !has_first) {
        const SCT_LIST* list = get_sct_list_for_tdb_node(id);
        restriction_edges([&](int s, int d, EDGE_TDB_CG_TYPE kind) { create_tdb_cg_edge(s, d, *list, 0, -1, kind); });
        return result;
    }
    const RTM_DOMAIN_MGR& dm = p.get_racad_timing_analysis().get_domain_mgr();
    const short sct = l_sct_of(dm, first_ct);
    {
        // Going through unsigned short avoids sign extension: a ct of -1 becomes 65535 here, not
        // 4294967295.
        const unsigned int raw_ct = static_cast<unsigned short>(first_ct);
        const int edge_id = first_edge_id;
        RTM_ASSERT(raw_ct == RBF_EDGE::ALL_CLOCK_TRANSFERS || edge_id >= 0);
    }
    RTM_ASSERT(sct >= 0);
    restriction_edges(
        [&](int s, int d, EDGE_TDB_CG_TYPE kind) { create_tdb_cg_edge_internal(s, d, sct, 0, first_edge_id, kind); });
    return result;
}

void CG::l_non_timing_edges(SCT_LIST* target_scts)
{
    const RTM_RACAD_RETIMING_PREDICTION& p = *m_rtm_racad;
    const int host = get_host_node_id();
    const auto left_out = [&](int keeper) {
        return p.should_skip_tdb_keeper_node_for_racad_cg(keeper) ||
               should_skip_keeper_node_for_target_sct_list(keeper, target_scts, true);
    };
    const auto edge = [&](int src, int dst, int keeper, int weight, EDGE_TDB_CG_TYPE kind) {
        create_tdb_cg_edge(src, dst, *get_sct_list_for_tdb_node(keeper), weight, -1, kind);
    };

    // a. Variable latency.
    const int leave = p.m_run_mcf_for_slack_allocation && RTM_RACAD_RETIMING_PREDICTION::m_num_calls_in_router > 0
                          ? CFG::RTM_RACAD_ROUTER_VLAT_LEAVE_LIMIT.m_value
                          : CFG::RTM_RACAD_VLAT_LEAVE_LIMIT.m_value;
    // With a leave limit of 2 and an entry limit of 3, a register of this group gets keeper to
    // host with weight 2 and host to keeper with weight 3. The output group below is the mirror
    // image. A negative entry limit leaves out that edge alone.
    for (const auto& entry : p.m_in_vlat_registers) {
        const int keeper = entry.first, limit = entry.second;
        if (left_out(keeper)) continue;
        if (leave >= 0) edge(keeper, host, keeper, leave, EDGE_TDB_CG_VLAT_LEAVE);
        if (limit >= 0) edge(host, keeper, keeper, limit, EDGE_TDB_CG_VLAT_ENTER);
    }
    for (const auto& entry : p.m_out_vlat_registers) {
        const int keeper = entry.first, limit = entry.second;
        if (left_out(keeper)) continue;
        if (leave >= 0) edge(host, keeper, keeper, leave, EDGE_TDB_CG_VLAT_LEAVE);
        if (limit >= 0) edge(keeper, host, keeper, limit, EDGE_TDB_CG_VLAT_ENTER);
    }

    // b. Registers with an initial condition.
    const int m = CFG::RTM_RACAD_REGS_WITH_IC_MOVE_LIMIT.m_value;
    // The limit has two special values: 0 adds no edges at all, while -1 adds them with weight 0.
    // A positive value such as 3 is used as the weight itself.
    if (CFG::RTM_RACAD_RESTRICT_REGS_WITH_IC.m_value && m != 0) {
        if (m <= -2) MSG_INTERNAL_ERROR::report("RTM_CFG::RTM_RACAD_REGS_WITH_IC_MOVE_LIMIT > 0", "RTM", __FILE__, __LINE__);
        for (int keeper : p.m_registers_with_initial_condition) {
            if (left_out(keeper)) continue;
            edge(keeper, host, keeper, m == -1 ? 0 : m, EDGE_TDB_CG_FW_ONLY);
        }
    }

    // c. Registers next to don't-touch registers.
    const auto vlat = [&](int node) { return p.m_in_vlat_registers.exists(node) || p.m_out_vlat_registers.exists(node); };
    if (CFG::RTM_RACAD_IDENTIFY_ADVANCE_EXTRA_REG_RESTRICTIONS.m_value) {
        const int weight_limit = CFG::RTM_RACAD_FW_BW_ONLY_LIMIT.m_value;
        RTM_ASSERT(weight_limit >= 0);
        // Downstream registers get the backward-only edge and upstream ones the forward-only edge.
        // Variable-latency registers are passed over, as section a deals with them.
        for (int node : p.m_downstream_min_reg_from_dont_touch)
            if (!vlat(node) && !left_out(node)) edge(host, node, node, weight_limit, EDGE_TDB_CG_BW_ONLY);
        for (int node : p.m_upstream_min_reg_from_dont_touch)
            if (!vlat(node) && !left_out(node)) edge(node, host, node, weight_limit, EDGE_TDB_CG_FW_ONLY);
    }

    // d. Forward- or backward-only everywhere.
    const bool forward = CFG::RTM_RACAD_FORWARD_ONLY.m_value, backward = CFG::RTM_RACAD_BACKWARD_ONLY.m_value;
    if (forward || backward) {
        const int weight_limit = CFG::RTM_RACAD_FW_BW_ONLY_LIMIT.m_value;
        RTM_ASSERT(weight_limit >= 0);
        int count = 0;
        for (int id = 0; id < m_tdb_netlist->get_node_count(); ++id) {
            const TDB_NODE* node = m_tdb_netlist->get_node(id);
            if (node == nullptr || node->get_id() == -1 || !rtm_is_timing_node(node)) continue;
            // Don't-touch nodes are left alone here; their restriction comes as a pair of host
            // edges from create_long_and_short_path_edges().
            if (p.is_tdb_node_dont_touch(id, nullptr) || left_out(id)) continue;
            ++count;
            if (forward) edge(id, host, id, weight_limit, EDGE_TDB_CG_FW_ONLY);
            if (backward) edge(host, id, id, weight_limit, EDGE_TDB_CG_BW_ONLY);
        }
        RTM_DBG::msg("RA_CAD is set to be %s only; constraints are applied on %d keepers",
                     forward ? "FORWARD" : "BACKWARD", count);
    }
}

// Sorts, condenses and sorts again. The condensation works on the sorted list, and because it
// changes the set of edges, the list and the order of the side records have to be rebuilt
// afterwards. Without condensation only the final sort runs, and no edge is retyped as a simple
// pipeline.
void CG::l_post_process_and_shrink(int /*num_one_dst*/)
{
    {
        L_BIN post("TDB CG Graph creation post processing");
        if (CFG::RTM_RACAD_CONDENSE_ADJ_LIST.m_value) {
            sort_and_rebuild_adj_list();
            l_order_side_records_by_edges(*this);
            dump_graph_if_needed("rtm_racad_cg_raw", 0);
            if (CFG::RTM_RACAD_CONDENSE_ADJ_LIST_BY_SCT.m_value) {
                const unsigned int u =
                    m_rtm_racad->get_racad_timing_analysis().get_domain_mgr().get_num_superct();
                for (unsigned int s = 0; s < u; ++s) condense_adj_list(static_cast<int>(s));
            } else {
                condense_adj_list(ALL_CLOCK_TRANSFERS);
            }
            RTM_DBG::msg("relaxed adj list has %lu entries", static_cast<unsigned long>(m_edge_vec.size()));
            // Has to follow the condensation, since it depends on how many short-path edges remain
            // at each node.
            identify_short_path_simple_pipeline_edges();
        }
        sort_and_rebuild_adj_list();
        l_order_side_records_by_edges(*this);
        dump_graph_if_needed("rtm_racad_cg_final", 0);
    }
    if (CFG::RTM_RACAD_VERBOSE.m_value) {
        L_BIN stat("racad_edges_stat");
        int with_list = 0, with_compressed = 0;
        // Indexed directly by edge type and by period factor. A new kind in either enum needs a
        // larger array here and a matching bound in the printing loops, and edge types also need a
        // name in edge_string.
        int per_kind[11] = {}, per_factor[3] = {};
        for (const EDGE& e : m_edge_vec) {
            if (e.get_sct_list() != nullptr) ++with_list;
            if (e.has_compressed_edge_list()) ++with_compressed;
            ++per_kind[e.get_edge_type()];
            ++per_factor[static_cast<int>(e.get_adjustment_weight_period_factor())];
        }
        RTM_DBG::msg("RACAD constraint edges stat:");
        RTM_DBG::msg("Total: %lu", static_cast<unsigned long>(m_edge_vec.size()));
        RTM_DBG::msg("Num with sct_list: %d", with_list);
        RTM_DBG::msg("Num with compressed: %d", with_compressed);
        RTM_DBG::msg("Edge type:");
        for (int k = 0; k < 11; ++k) RTM_DBG::msg("\t%s = %d", EDGE::edge_string[k], per_kind[k]);
        RTM_DBG::msg("Period factor:");
        for (int f = 0; f < 3; ++f) RTM_DBG::msg("\t%d = %d", f, per_factor[f]);
    }
    L_BIN shrink("Shrink to fit edges");
    // Gives back what the generous reserve in generate_graph() and the condensation left unused.
    m_edge_vec.shrink_to_fit();
    m_compressed_edges.shrink_to_fit();
    RTM_ASSERT(m_edge_vec.size() < std::numeric_limits<uint32_t>::max());
}

// Picks the SCTs that were skipped when the graph was built but are wanted now, and returns how
// many were added. If 2 and 5 were skipped and only 5 still should be, the list is {2} and the
// result is 1. The opposite change is not handled: edges of an SCT that should now be skipped stay
// in the graph.
int CG::incrementally_build_graph_for_previously_skipped_scts_if_needed()
{
    L_BIN bin("incrementally_build_graph_for_previously_skipped_scts_if_needed");
    const unsigned int u = m_rtm_racad->get_racad_timing_analysis().get_domain_mgr().get_num_superct();
    RTM_ASSERT(u < (unsigned) std::numeric_limits<short>::max());
    SCT_LIST list;
    // The second bound matters when the skip flags cover fewer than u SCTs, for example before any
    // full build; those SCTs are then not considered.
    for (unsigned int s = 0; s < u && s < m_is_sct_skipped.size(); ++s) {
        if (!m_is_sct_skipped[s] || m_rtm_racad->should_racad_constraint_graph_skip_superct(static_cast<short>(s), false))
            continue;
        RTM_DBG::msg("SCT %d is not skipped in current iteration, will incrementally add edges from this SCT to RACAD "
                     "graph",
                     static_cast<int>(s));
        list.push_back(static_cast<short>(s));
    }
    if (!list.empty()) {
        // Slacks are brought up to date before the new edges are created, so this call must stay
        // ahead of generate_graph().
        const_cast<RTM_RACAD_RETIMING_PREDICTION*>(m_rtm_racad)->get_racad_timing_analysis().update_tdb_edges_wc_slack(true);
        generate_graph(&list);
    }
    return static_cast<int>(list.size());
}

// Refreshes weights and SCTs in place without changing which edges exist. Timing edges are
// initialised again from the netlist; other edges only get a new SCT, and those with period factor
// ZERO are left as they are.
void CG::update_delays_and_ct()
{
    L_BIN bin("update edge delays");
    const RTM_DOMAIN_MGR& dm = m_rtm_racad->get_racad_timing_analysis().get_domain_mgr();
    const RTM_RACAD_TIMING_ANALYSIS& ta = m_rtm_racad->get_racad_timing_analysis();
    const auto live = [&](int edge_id) {
        // The graph can outlive netlist edges, so a stored id may be out of range, point at an
        // empty slot or name an edge whose own id is now -1. Each case counts as not live.
        if (edge_id < 0 || edge_id >= m_tdb_netlist->get_edge_count()) return false;
        const TDB_EDGE* e = m_tdb_netlist->get_edge(edge_id);
        return e != nullptr && e->get_id() != -1;
    };
    l_for_each(m_edge_vec.size(), [&](size_t i) {
        EDGE& e = m_edge_vec[i];
        EDGE_SECONDARY& s = e.get_secondary();
        if (e.is_timing_edge()) {
            if (live(e.get_edge_id()))
                e.initialize_weight_and_ct(m_tdb_netlist, dm, m_rtm_racad);
            else
                s.m_weight = s.m_base_weight;  // the short-path passes adjust it afresh
            return;
        }
        if (s.m_period_factor == FACTOR::ZERO) return;
        RTM_ASSERT(e.get_edge_id() != -1);
        if (live(e.get_edge_id())) s.m_super_ct = l_sct_of(dm, ta.get_edge_ct(e.get_edge_id()));
    });
    dump_graph_if_needed("rtm_racad_cg_update", -1);
}

// Raises negative weights to 0 on short-path edges whose two ends are both netlist nodes, so -35
// becomes 0. Edges with an end numbered n or above, such as the host, keep their sign. Only
// m_weight changes; m_base_weight stays, which lets update_delays_and_ct() start over.
void CG::adjust_negative_weight_on_short_path_timing_edges()
{
    L_BIN bin("RTM_TDB_CG_ADAPTER::adjust_negative_weight_on_short_path_timing_edges()");
    const int n = l_tdb_node_count();
    int count = 0;
    for (EDGE& e : m_edge_vec) {
        if (!l_is_short(e.get_edge_type())) continue;
        EDGE_SECONDARY& s = e.get_secondary();
        if (s.m_weight >= 0 || e.get_src_node_id() >= n || e.get_dst_node_id() >= n) continue;
        s.m_weight = 0;
        ++count;
    }
    RTM_DBG::msg("Num of timing-short-path keeper to keeper edge with negative weight= %d", count);
    if (count != 0) dump_graph_if_needed("rtm_racad_cg_spfix", -1);
}

void CG::adjust_short_path_weight(float ratio, int delta, int relax)
{
    // With these three values the adjustment would be neutral, so the walk over the edges is
    // skipped.
    if (delta == 0 && relax == 0 && ratio == 1.0f) return;
    L_BIN bin("adjust_short_path_weight");
    const int n = l_tdb_node_count();
    int count = 0, relaxed = 0;
    for (EDGE& e : m_edge_vec) {
        // A result of 0 means the edge is not counted, any other value counts it as adjusted, and
        // 2 also counts it as relaxed. Results 0, 1, 2, 2 therefore give count 3 and relaxed 2.
        const int r = e.adjust_short_path_weight(ratio, delta, relax, n, m_rtm_racad);
        if (r == 0) continue;
        ++count;
        if (r == 2) ++relaxed;
    }
    RTM_DBG::msg("Adjusting %d short path edges' weights by scaling factor of (%g, pipeline=%g) + delta of %d.", count,
                 static_cast<double>(ratio), static_cast<double>(CFG::RTM_RACAD_PIPELINE_SHORT_PATH_ADJ_RATIO.m_value),
                 delta);
    RTM_DBG::msg("Add relax weight of %d to %d short path edges that are connected to drix regs", relax, relaxed);
    if (relaxed != 0) dump_graph_if_needed("rtm_racad_cg_sp_drix_final", -1);
}

// Retypes a short-path edge between two netlist nodes when it is the only short-path edge leaving
// its source and the only one entering its destination. A to B alone qualifies; once A to C exists
// as well, neither does, because A has two leaving. The parallel and serial branches apply the
// same test.
void CG::identify_short_path_simple_pipeline_edges()
{
    const float pipeline = CFG::RTM_RACAD_PIPELINE_SHORT_PATH_ADJ_RATIO.m_value;
    // When all three ratios are equal, telling the pipeline edges apart would make no difference
    // to the ratio used, so the work is saved.
    if (pipeline == CFG::RTM_RACAD_SHORT_PATH_ADJ_RATIO.m_value &&
        pipeline == CFG::RTM_RACAD_ROUTER_SHORT_PATH_ADJ_RATIO.m_value)
        return;
    L_BIN bin("identify_short_path_simple_pipeline_edges");
    const int n = l_tdb_node_count();
    const size_t num_edges = m_edge_vec.size();
    if (rtm_tdb_cg_threads(num_edges, RTM_PRL_MIN_RECORDS) > 1) {
        // On the workers: per node ends, bit 0 for one short-path edge seen
        // and bit 1 for more; the keeper-to-keeper edges then read them.
        std::vector<uint8_t> leaving(static_cast<size_t>(n), 0), entering(static_cast<size_t>(n), 0);
        const auto see = [](uint8_t& seen) {
            // The first edge turns 0 into 1; the second finds bit 0 set and makes it 3, where it
            // stays. A value of 1 thus means exactly one edge, whichever thread came first, and
            // the byte cannot wrap round as a counter would after 256 edges.
            if ((__atomic_fetch_or(&seen, 1, __ATOMIC_RELAXED) & 1) != 0) __atomic_fetch_or(&seen, 2, __ATOMIC_RELAXED);
        };
        const auto is_keeper_edge = [&](const EDGE& e) {
            return e.get_edge_type() == EDGE_TDB_CG_TIMING_SHORT_PATH && e.get_src_node_id() < n &&
                   e.get_dst_node_id() < n;
        };
        std::atomic<int> num_short{0}, num_keeper{0}, num_pipeline{0};
        const tbb::blocked_range<size_t> all(0, num_edges, RTM_TDB_CG_PART);
        tbb::parallel_for(all, [&](const tbb::blocked_range<size_t>& r) {
            int shorts = 0, keepers = 0;
            for (size_t i = r.begin(); i != r.end(); ++i) {
                const EDGE& e = m_edge_vec[i];
                if (!l_is_short(e.get_edge_type())) continue;
                ++shorts;
                const int s = e.get_src_node_id(), d = e.get_dst_node_id();
                // Ends numbered n or above have no slot in the vectors. Such an edge still counts
                // at its other end, so a short-path edge to the host can keep a node from
                // qualifying.
                if (s < n) see(leaving[static_cast<size_t>(s)]);
                if (d < n) see(entering[static_cast<size_t>(d)]);
                if (is_keeper_edge(e)) ++keepers;
            }
            num_short.fetch_add(shorts, std::memory_order_relaxed);
            num_keeper.fetch_add(keepers, std::memory_order_relaxed);
        });
        // A separate loop, because an edge can be judged only after every edge has been counted.
        // The first parallel_for has finished by now, so plain reads of the bytes are enough.
        tbb::parallel_for(all, [&](const tbb::blocked_range<size_t>& r) {
            int pipelines = 0;
            for (size_t i = r.begin(); i != r.end(); ++i) {
                const EDGE& e = m_edge_vec[i];
                if (!is_keeper_edge(e) || leaving[static_cast<size_t>(e.get_src_node_id())] != 1 ||
                    entering[static_cast<size_t>(e.get_dst_node_id())] != 1)
                    continue;
                e.get_secondary().m_edge_type = EDGE_TDB_CG_TIMING_SHORT_PATH_SIMPLE_PIPELINE;
                ++pipelines;
            }
            num_pipeline.fetch_add(pipelines, std::memory_order_relaxed);
        });
        RTM_DBG::msg("Num of short-path edges = %d", num_short.load());
        RTM_DBG::msg("Num of short-path keeper->keeper edges = %lu", static_cast<unsigned long>(num_keeper.load()));
        RTM_DBG::msg("Num of short-path simple pipeleine edges = %d", num_pipeline.load());
        return;
    }
    std::vector<int> leaving(static_cast<size_t>(n), 0), entering(static_cast<size_t>(n), 0);
    std::vector<size_t> keeper_edges;
    int num_short = 0;
    for (size_t i = 0; i < m_edge_vec.size(); ++i) {
        const EDGE& e = m_edge_vec[i];
        if (!l_is_short(e.get_edge_type())) continue;
        ++num_short;
        const int s = e.get_src_node_id(), d = e.get_dst_node_id();
        if (s < n) ++leaving[static_cast<size_t>(s)];
        if (d < n) ++entering[static_cast<size_t>(d)];
        // Positions are kept so that the second pass visits only candidates. An edge already typed
        // as a simple pipeline adds to the counts above but is not collected again, which the
        // assert below relies on.
        if (e.get_edge_type() == EDGE_TDB_CG_TIMING_SHORT_PATH && s < n && d < n) keeper_edges.push_back(i);
    }
    int num_pipeline = 0;
    for (size_t i : keeper_edges) {
        const EDGE& e = m_edge_vec[i];
        if (leaving[static_cast<size_t>(e.get_src_node_id())] != 1 || entering[static_cast<size_t>(e.get_dst_node_id())] != 1)
            continue;
        EDGE_SECONDARY& s = e.get_secondary();
        RTM_ASSERT(e.get_secondary().m_edge_type == EDGE_TDB_CG_TIMING_SHORT_PATH);
        s.m_edge_type = EDGE_TDB_CG_TIMING_SHORT_PATH_SIMPLE_PIPELINE;
        ++num_pipeline;
    }
    RTM_DBG::msg("Num of short-path edges = %d", num_short);
    RTM_DBG::msg("Num of short-path keeper->keeper edges = %lu", static_cast<unsigned long>(keeper_edges.size()));
    RTM_DBG::msg("Num of short-path simple pipeleine edges = %d", num_pipeline);
}
