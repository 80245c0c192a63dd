// The timing-netlist constraint graph's edges: numbering, default weights,
// period factors, merging, the solve-time weight and the edge order.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <climits>
#include <string>
#include <vector>

#include "host/cfg/cfg.h"
#include "host/msg/msg.h"
#include "host/sta/sta.h"
#include "host/tdb/tdb_netlist.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/prediction/rtm_racad_retiming_prediction.h"
#include "rtm/prediction/rtm_tdb_cg_adapter.h"
#include "tests/support/rtm_test_support.h"

namespace {

using CG = RTM_TDB_CG_ADAPTER;
using EDGE = CG::EDGE_TDB_CG;
using FACTOR = CG::WEIGHT_PERIOD_ADJ_FACTOR;

// k1 -> c1 -> c2 -> k2 and k1 -> k2 between two registers; delays (max,
// min) 100/40, 200/80, 300/120 and 50/10. One clock transfer, one SCT.
class RtmTdbCgAdapter : public testing::Test
{
protected:
    // Build order matters here: edge() reads corner 0, so the corner comes before the edges, and
    // the graph is made last, after the netlist pointer and clock-transfer tables are in place.
    // The closing msg_clear_records drops setup output, so log checks in a test see just that
    // test's messages.
    void SetUp() override
    {
        msg_set_debug_channel("rtm", 2);
        RTM_CFG::RTM_WRITE_LOG_FILE.m_value = true;
        m_tdb.add_corner("slow");
        m_k1 = m_tdb.create_node("k1", TDB_NODE_FLAG_REG);
        m_c1 = m_tdb.create_node("c1", 0);
        m_c2 = m_tdb.create_node("c2", 0);
        m_k2 = m_tdb.create_node("k2", TDB_NODE_FLAG_REG);
        m_e[0] = edge(m_k1, m_c1, 100, 40);
        m_e[1] = edge(m_c1, m_c2, 200, 80);
        m_e[2] = edge(m_c2, m_k2, 300, 120);
        m_e[3] = edge(m_k1, m_k2, 50, 10);
        m_p.m_tdb_netlist = &m_tdb;
        RTM_RACAD_TIMING_ANALYSIS& ta = m_p.get_racad_timing_analysis();
        // Declares a single transfer, clock 0 to clock 0, with ct 0 and sct 0. The tests therefore
        // pass 0 wherever a valid raw clock transfer is needed.
        ta.get_domain_mgr().load_data_from_json(json::Object::parse(
            R"({"num_sct": 1, "ct_sct_list": [{"src_clk_id": 0, "dst_clk_id": 0, "ct": 0, "sct": 0}]})"));
        // This table is indexed by timing edge id, so four zeros give each of the four edges clock
        // transfer 0. The multi flags below are all false, so no edge counts as having several
        // requirements or transfers.
        ta.edges_single_ct().assign(4, 0);
        ta.edges_has_multi_reqs_or_cts().resize(4, false);
        m_cg = std::make_unique<CG>(&m_p);
        // The graph pointer is static, shared by all EDGE records instead of stored in each one.
        // It has to be set before edge methods that look up graph data, such as the side records
        // or the host id, are used.
        EDGE::s_tdb_cg = m_cg.get();
        msg_clear_records();
    }
    void TearDown() override
    {
        // Cleared because the fixture's graph is destroyed after this and a static pointer would
        // outlive it into the next test. The debug channel and configuration are global too, so
        // they are reset here as well.
        EDGE::s_tdb_cg = nullptr;
        msg_set_debug_channel("rtm", -1);
        cfg_clear_all();
    }
    // The same max/min pair is passed twice, so the expected weights do not depend on which of the
    // two pairs the adapter reads.
    TDB_EDGE* edge(TDB_NODE* a, TDB_NODE* b, int max, int min)
    {
        TDB_EDGE* e = m_tdb.create_edge_internal(a, b, TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB);
        e->set_4_delays(max, min, max, min, m_tdb.get_corner(0));
        return e;
    }
    // The edge the last create appended.
    EDGE& last() { return m_cg->m_edge_vec.back(); }
    // This is N, the offset that separates a combinational node's short-path id from its long-path
    // id.
    int n() const { return m_tdb.get_node_count(); }

    TDB_NETLIST m_tdb;
    TDB_NODE* m_k1 = nullptr;
    TDB_NODE* m_c1 = nullptr;
    TDB_NODE* m_c2 = nullptr;
    TDB_NODE* m_k2 = nullptr;
    TDB_EDGE* m_e[4] = {};
    RTM_RACAD_RETIMING_PREDICTION m_p{nullptr, false, true};
    // Declared last so that it is destroyed first: the graph holds a pointer to m_p, and m_p holds
    // one to m_tdb.
    std::unique_ptr<CG> m_cg;
};

// Walks one table over both path kinds. A long path keeps the netlist direction, a short path is
// reversed, and combinational nodes get a second id in the short-path half so the two kinds meet
// at registers.
TEST_F(RtmTdbCgAdapter, NumberingWeightsAndPeriodFactorsOfTimingEdges)
{
    struct CASE
    {
        int edge;
        bool short_path;
        int src, dst;  // -1 - id: the id shifted by N
        // Long paths carry the negated max delay and short paths the min delay, so edge 0 gives
        // -100 as a long path and 40 as a short one.
        int weight;
        // On long paths each register end contributes half a requirement: k1 -> c1 has one and is
        // HALF, c1 -> c2 has none and is ZERO, k1 -> k2 has two and is FULL. Short paths take
        // none.
        FACTOR factor;
    };
    const int k1 = m_k1->get_id(), c1 = m_c1->get_id(), c2 = m_c2->get_id(), k2 = m_k2->get_id();
    // The table stores the shifted id itself, id + N, so it compares directly with what the edge
    // returns.
    const auto shifted = [&](int id) { return id + n(); };
    const std::vector<CASE> cases = {
        {0, false, k1, c1, -100, FACTOR::HALF},
        {1, false, c1, c2, -200, FACTOR::ZERO},
        {2, false, c2, k2, -300, FACTOR::HALF},
        {3, false, k1, k2, -50, FACTOR::FULL},
        // Short paths run backwards, combinational ends shifted by N.
        {0, true, shifted(c1), k1, 40, FACTOR::ZERO},
        {1, true, shifted(c2), shifted(c1), 80, FACTOR::ZERO},
        {2, true, k2, shifted(c2), 0, FACTOR::ZERO},  // into a register: no hold time by default
        {3, true, k2, k1, 10, FACTOR::ZERO},
    };
    // The edge number and path kind are streamed into most checks, since a failure inside the loop
    // would not otherwise say which row broke.
    for (const CASE& c : cases) {
        m_cg->create_tdb_cg_edge(m_e[c.edge], 0, c.short_path, 0);
        const EDGE& e = last();
        EXPECT_EQ(e.get_src_node_id(), c.src) << c.edge << c.short_path;
        EXPECT_EQ(e.get_dst_node_id(), c.dst) << c.edge << c.short_path;
        EXPECT_EQ(e.get_edge_id(), m_e[c.edge]->get_id());
        EXPECT_EQ(e.get_weight(), c.weight) << c.edge << c.short_path;
        EXPECT_EQ(e.get_adjustment_weight_period_factor(), c.factor) << c.edge << c.short_path;
        EXPECT_EQ(e.get_edge_type(), c.short_path ? CG::EDGE_TDB_CG_TIMING_SHORT_PATH : CG::EDGE_TDB_CG_TIMING_LONG_PATH);
        EXPECT_EQ(e.get_sct_list(), nullptr);
        // The free helper must derive the same ends and edge id from the netlist edge as the
        // stored record has, or lookups by that triple would miss.
        EXPECT_EQ(get_src_dst_edge_id_from_tdb_edge(m_e[c.edge], c.short_path, n()),
                  std::make_tuple(c.src, c.dst, m_e[c.edge]->get_id()));
    }
    // Every end of a timing edge below N is connected.
    for (int id : {k1, c1, c2, k2}) EXPECT_TRUE(m_cg->m_is_node_connected[static_cast<unsigned int>(id)]) << id;
    // Node ids come in two blocks of N followed by the host. With N = 4, plain ids are 0 to 3,
    // shifted ids 4 to 7, the host is 8 and the count is 9.
    EXPECT_EQ(m_cg->get_node_count(), 2 * n() + 1);
    EXPECT_EQ(m_cg->get_host_node_id(), 2 * n());
    EXPECT_EQ(internal_error_text([&] { m_cg->create_tdb_cg_edge(m_e[0], 0, false, -1); }), "raw_ct >= 0");
}

// Merging the chain k1 -> c1 -> c2 -> k2 adds weights and factors: -100 - 200 - 300 = -600, and
// HALF + ZERO + HALF = FULL, the same factor a direct register-to-register edge gets.
TEST_F(RtmTdbCgAdapter, MergedLongPathTakesOneFullRequirement)
{
    for (int i = 0; i < 3; ++i) m_cg->create_tdb_cg_edge(m_e[i], 0, false, 0);
    EDGE merged = m_cg->m_edge_vec[0];
    merged.merge_with_edge(m_cg->m_edge_vec[1], true);
    merged.merge_with_edge(m_cg->m_edge_vec[2], true);
    EXPECT_EQ(merged.get_dst_node_id(), m_k2->get_id());
    EXPECT_EQ(merged.get_weight(), -600);
    EXPECT_EQ(merged.get_adjustment_weight_period_factor(), FACTOR::FULL);
    // The list holds just the absorbed edges, in merge order. The record's own edge, m_e[0], is
    // not in it, so code that walks the whole path must add it separately.
    const CG::COMPRESSED_LIST& list = merged.get_compressed_edge_list();
    EXPECT_EQ(std::vector<int>(list.begin(), list.end()), (std::vector<int>{m_e[1]->get_id(), m_e[2]->get_id()}));

    // Recomputed from the netlist: its own weight and its merged edges'.
    m_cg->m_edges_secondary[merged.get_secondary_idx()].m_weight = 0;
    // The stored weight was zeroed first, so getting -600 back proves it is summed again from
    // netlist delays and not merely left over.
    merged.initialize_weight_and_ct(&m_tdb, m_p.get_racad_timing_analysis().get_domain_mgr(), &m_p);
    EXPECT_EQ(merged.get_weight(), -600);
    EXPECT_EQ(merged.get_super_ct(), 0);
    // Each edge on a merged path must agree on the clock transfer. Invalidating the last one makes
    // its transfer differ from the path's 0, so the recomputation has to stop.
    m_p.get_racad_timing_analysis().edges_single_ct()[static_cast<size_t>(m_e[2]->get_id())] =
        RTM_RACAD_TIMING_ANALYSIS::INVALID_CLOCK_CT;
    EXPECT_EQ(internal_error_text([&] {
                  merged.initialize_weight_and_ct(&m_tdb, m_p.get_racad_timing_analysis().get_domain_mgr(), &m_p);
              }),
              "new_ct == raw_ct");
    // The diagnostic starts from the merged record's own edge, m_e[0], even though the mismatch
    // was planted on m_e[2].
    EXPECT_TRUE(rtm_logged_containing("bad: tid=" + std::to_string(m_e[0]->get_id()) + " raw_ct=0 multi=0"));
    EXPECT_EQ(internal_error_text([&] { merged.initialize_weight_and_ct(&m_tdb, m_p.get_racad_timing_analysis().get_domain_mgr(), nullptr); }),
              "rtm_racad != NULL");

    // FULL followed by HALF is more than one requirement. (The merged
    // record shares the first edge's side record, as condensation's does.)
    EXPECT_EQ(internal_error_text([&] { merged.merge_with_edge(m_cg->m_edge_vec[2], true); }),
              "Merging of these two edges (" + std::to_string(m_e[0]->get_id()) + " - wt=2, " +
                  std::to_string(m_e[2]->get_id()) + " - wt=1) is illegal");
    // With the second argument false, the merge requires a ZERO factor. This record still has the
    // HALF from its register end, so it is refused although the edge being absorbed is ZERO.
    EDGE half = m_cg->m_edge_vec[0];
    EXPECT_EQ(internal_error_text([&] { half.merge_with_edge(m_cg->m_edge_vec[1], false); }),
              "get_adjustment_weight_period_factor() == WEIGHT_PERIOD_ADJ_FACTOR::ZERO");
    // An edge that has absorbed nothing has no valid index to a compressed list, so asking for the
    // list is an error and does not yield an empty one.
    EXPECT_EQ(internal_error_text([&] { m_cg->m_edge_vec[1].get_compressed_edge_list(); }),
              "idx < std::numeric_limits<COMPRESSED_EDGE_IDX>::max()");
}

// The stored weight holds delay alone; the requirement, scaled by the first argument, is added at
// solve time according to the factor. Both that contribution and the final sum are bounded.
TEST_F(RtmTdbCgAdapter, SolveTimeWeightAddsHalfRequirementsSaturated)
{
    m_cg->create_tdb_cg_edge(m_e[3], 0, false, 0);  // FULL
    // Taken by value because last() refers into m_edge_vec, and creating the next edge may
    // reallocate it.
    const EDGE full = last();
    m_cg->create_tdb_cg_edge(m_e[0], 0, false, 0);  // HALF
    const EDGE half = last();
    m_cg->create_tdb_cg_edge(m_e[1], 0, false, 0);  // ZERO
    const EDGE zero = last();
    // A requirement of 50000 contributes 30000 to FULL and 15000 to HALF, not 50000 and 25000, so
    // large requirements are limited before they are added.
    EXPECT_EQ(full.compute_recalculated_weight_pre_solve(1.0f, 50000), -50 + 30000);
    EXPECT_EQ(half.compute_recalculated_weight_pre_solve(1.0f, 50000), -100 + 15000);
    // Half of 3 is 1.5 and becomes 1; half of -3 becomes -1 on the next line. Rounding is toward
    // zero for both signs, not downward.
    EXPECT_EQ(half.compute_recalculated_weight_pre_solve(1.0f, 3), -100 + 1);
    EXPECT_EQ(half.compute_recalculated_weight_pre_solve(1.0f, -3), -100 - 1);
    EXPECT_EQ(zero.compute_recalculated_weight_pre_solve(1.0f, 50000), -200);
    EXPECT_EQ(full.compute_recalculated_weight_pre_solve(0.5f, 1001), -50 + 500);

    // Starts 100 below the top of int, so even half of the 1000 requirement would overflow. The
    // sum must clamp to INT_MAX and log it, not wrap to a negative weight.
    m_cg->create_tdb_cg_edge_internal(m_k1->get_id(), m_k2->get_id(), 0, INT_MAX - 100, m_e[3]->get_id(),
                                      CG::EDGE_TDB_CG_TIMING_LONG_PATH);
    EXPECT_EQ(last().compute_recalculated_weight_pre_solve(1.0f, 1000), INT_MAX);
    EXPECT_TRUE(rtm_logged_containing("saturated to 32 bits"));
}

// These edges have no netlist edge behind them, hence the edge id of -1. Their SCT list is looked
// up by the end that is not the host, so that node must have an entry in the list hash.
TEST_F(RtmTdbCgAdapter, NonTimingEdgesReadTheirListFromTheNonHostEnd)
{
    const int host = m_cg->get_host_node_id();
    CG::SCT_LIST none;
    m_cg->create_tdb_cg_edge(m_k1->get_id(), host, none, 0, -1, CG::EDGE_TDB_CG_DONT_TOUCH);
    EXPECT_TRUE(m_cg->m_edge_vec.empty()) << "an empty list makes no edge";

    // Registers a list for k1 first; create_bounded_constraint requires the node to have one, as
    // the failing call on c1 below shows.
    m_p.get_racad_timing_analysis().node_id_to_sct_list_hash()[m_k1->get_id()].push_back(0);
    m_cg->create_bounded_constraint(m_k1->get_id(), 7);
    ASSERT_EQ(m_cg->m_edge_vec.size(), 2u);
    for (const EDGE& e : m_cg->m_edge_vec) {
        EXPECT_EQ(e.get_edge_type(), CG::EDGE_TDB_CG_BOUNDED);
        EXPECT_EQ(e.get_weight(), 7);
        EXPECT_EQ(e.get_super_ct(), CG::ALL_CLOCK_TRANSFERS);
        EXPECT_EQ(e.get_adjustment_weight_period_factor(), FACTOR::ZERO);
        ASSERT_NE(e.get_sct_list(), nullptr);
        EXPECT_EQ(e.get_sct_list()->size(), 1u);
    }
    // The size test keeps the index valid if the connectivity vector was never filled.
    EXPECT_FALSE(m_cg->m_is_node_connected.size() > 0 && m_cg->m_is_node_connected[0]);
    EXPECT_EQ(internal_error_text([&] { m_cg->create_bounded_constraint(m_c1->get_id(), 7); }),
              "m_rtm_racad->get_sct_list_for_tdb_nodes().exists(tid)");
    // With the host at both ends there is no other node to read a list from, so the lookup must
    // fail.
    m_cg->create_tdb_cg_edge_internal(host, host, CG::ALL_CLOCK_TRANSFERS, 0, -1, CG::EDGE_TDB_CG_BW_ONLY);
    EXPECT_EQ(internal_error_text([&] { last().get_sct_list(); }), "node_id != host_node_id");
    EXPECT_EQ(internal_error_text([&] { m_cg->create_tdb_cg_edge(m_k1->get_id(), host, -1, 0, -1, CG::EDGE_TDB_CG_FW_ONLY); }),
              "super_ct >= 0");
    // A single-SCT edge from a combinational node to the host takes half a
    // requirement, which needs a timing edge.
    EXPECT_EQ(internal_error_text([&] { m_cg->create_tdb_cg_edge(m_c1->get_id(), host, 0, 0, -1, CG::EDGE_TDB_CG_DONT_TOUCH); }),
              "edge_id >= 0");
}

// The three edges share source, destination and edge id, so only kind and weight can separate
// them. std::sort is not stable, and without these tie-breaks the result could depend on insertion
// order.
TEST_F(RtmTdbCgAdapter, EdgesEqualInTheirIdentityAreOrderedByKindAndWeight)
{
    const int host = m_cg->get_host_node_id();
    m_p.get_racad_timing_analysis().node_id_to_sct_list_hash()[m_k1->get_id()].push_back(0);
    CG::SCT_LIST list;
    list.push_back(0);
    // Makes the same three edges in given or reversed order, sorts them and returns (kind, weight)
    // pairs, so the two runs can be compared directly.
    const auto build = [&](bool reversed) {
        m_cg->m_edge_vec.clear();
        std::vector<std::pair<CG::EDGE_TDB_CG_TYPE, int>> made = {
            {CG::EDGE_TDB_CG_BOUNDED, 9}, {CG::EDGE_TDB_CG_VLAT_ENTER, 4}, {CG::EDGE_TDB_CG_BOUNDED, 3}};
        if (reversed) std::reverse(made.begin(), made.end());
        for (const auto& m : made) m_cg->create_tdb_cg_edge(m_k1->get_id(), host, list, m.second, -1, m.first);
        std::sort(m_cg->m_edge_vec.begin(), m_cg->m_edge_vec.end());
        std::vector<std::pair<int, int>> order;
        for (const EDGE& e : m_cg->m_edge_vec) order.emplace_back(e.get_edge_type(), e.get_weight());
        return order;
    };
    const std::vector<std::pair<int, int>> forward = build(false);
    EXPECT_EQ(forward, build(true));
    // Kind decides first, so VLAT_ENTER (8) precedes BOUNDED (10) despite its weight of 4 being
    // above 3; weight then orders the two BOUNDED edges.
    EXPECT_EQ(forward, (std::vector<std::pair<int, int>>{{8, 4}, {10, 3}, {10, 9}}));
}

// The return value tells the outcomes apart: 0 for an edge that was not touched, 1 for the
// ordinary scale-and-offset, 2 when a node recorded in the depop map is involved.
TEST_F(RtmTdbCgAdapter, ShortPathAdjustments)
{
    m_cg->create_tdb_cg_edge(m_e[1], 0, true, 0);  // c2' -> c1', 80
    msg_clear_records();
    // A scale of 1 and zero offsets leave the weight at 80 and log nothing, yet the call still
    // returns 1, so the result does not mean the weight changed.
    EXPECT_EQ(last().adjust_short_path_weight(1.0f, 0, 0, n(), &m_p), 1);
    EXPECT_EQ(last().get_weight(), 80);
    EXPECT_TRUE(rtm_channel_lines().empty());
    // Scaling comes before the offset: 80 * 2 + 5 = 165, not (80 + 5) * 2 = 170.
    EXPECT_EQ(last().adjust_short_path_weight(2.0f, 5, 0, n(), &m_p), 1);
    EXPECT_EQ(last().get_weight(), 165);

    m_cg->create_tdb_cg_edge(m_e[3], 0, true, 0);  // k2 -> k1, 10
    // Marking k1 brings in the third argument: 10 * 1.5 = 15, plus 9999.
    m_p.m_depop_drix_tdb_nodes[m_k1->get_id()] = RACAD_SIMPLE_DEPOP_DRIX_REG;
    EXPECT_EQ(last().adjust_short_path_weight(1.5f, 0, 9999, n(), &m_p), 2);
    EXPECT_EQ(last().get_weight(), 15 + 9999);
    m_cg->create_tdb_cg_edge(m_e[3], 0, false, 0);
    EXPECT_EQ(last().adjust_short_path_weight(2.0f, 0, 0, n(), &m_p), 0) << "long paths are left alone";
    EXPECT_EQ(last().get_weight(), -50);

    // Both ends are registers, so the negative weight is raised to 0 and the call reports a
    // change. The next edge ends at a shifted combinational id and keeps its -5.
    m_cg->create_tdb_cg_edge_internal(m_k2->get_id(), m_k1->get_id(), 0, -5, m_e[3]->get_id(),
                                      CG::EDGE_TDB_CG_TIMING_SHORT_PATH);
    EXPECT_TRUE(last().adjust_negative_weight_if_needed(&m_tdb));
    EXPECT_EQ(last().get_weight(), 0);
    m_cg->create_tdb_cg_edge_internal(m_k2->get_id(), m_c2->get_id() + n(), 0, -5, m_e[2]->get_id(),
                                      CG::EDGE_TDB_CG_TIMING_SHORT_PATH);
    EXPECT_FALSE(last().adjust_negative_weight_if_needed(&m_tdb)) << "a combinational end";
    EXPECT_EQ(last().get_weight(), -5);
}

TEST_F(RtmTdbCgAdapter, DontTouchKindsAndConstruction)
{
    // Several don't-touch reasons share one edge kind, so the mapping cannot be reversed to
    // recover the reason.
    const std::vector<std::pair<int, CG::EDGE_TDB_CG_TYPE>> cases = {
        {DETERMINED_BY_DONT_TOUCH_MGR, CG::EDGE_TDB_CG_DONT_TOUCH},
        {DETERMINED_BY_DUAL_GRAPH, CG::EDGE_TDB_CG_DONT_TOUCH},
        {RACAD_ROUTER_EXTRA_DONT_TOUCH, CG::EDGE_TDB_CG_DONT_TOUCH_RACAD_ROUTER_EXTRA},
        {RACAD_EXTRA_DONT_TOUCH, CG::EDGE_TDB_CG_DONT_TOUCH_RACAD_EXTRA},
        {RACAD_DONT_TOUCH_ON_FF_NEXT_TO_PARTITION_DT_LUT, CG::EDGE_TDB_CG_DONT_TOUCH_RACAD_EXTRA},
    };
    for (const auto& c : cases) EXPECT_EQ(CG::convert_to_dt_edge_type(c.first), c.second) << c.first;
    EXPECT_EQ(internal_error_text([] { CG::convert_to_dt_edge_type(12); }), "Bad RACAD_DONT_TOUCH_TYPES");
    EXPECT_STREQ(EDGE::edge_string[CG::EDGE_TDB_CG_BOUNDED], "BOUNDED");

    RTM_RACAD_RETIMING_PREDICTION host_mode(nullptr, false, true);
    // Outside unit-test mode the constructor insists on a netlist, and this object has none.
    host_mode.m_unit_test_mode = false;
    EXPECT_EQ(internal_error_text([&] { CG cg(&host_mode); }), "m_tdb_netlist != NULL || m_rtm_racad->is_unit_test_mode()");
    RTM_RACAD_RETIMING_PREDICTION unit(nullptr, false, true);
    // In unit-test mode construction succeeds without a netlist, but the node count must then come
    // from the JSON snapshot data, so asking for it before that is loaded fails.
    CG from_snapshot(&unit);
    EXPECT_EQ(internal_error_text([&] { from_snapshot.get_node_count(); }), "m_json_tdb_info != nullptr");
}

}  // namespace
