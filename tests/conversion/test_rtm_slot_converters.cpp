// The two slot converters on a bundled example: a flip-flop slot and a
// routing-register site go to the other form and back, in both netlists,
// and come back to their first shape and delays.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "host/cfg/cfg.h"
#include "host/design/design.h"
#include "host/design/design_session.h"
#include "host/msg/msg.h"
#include "host/sta/sta.h"
#include "host/tdb/tdb_netlist.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/delay/rtm_mc_micro_delays.h"
#include "rtm/conversion/rtm_netlist_drix_converter.h"
#include "rtm/conversion/rtm_tdb_drix_converter.h"
#include "rtm/conversion/rtm_tdb_netlist_mgr.h"
#include "rtm/delay/rtm_corner_mgr.h"
#include "rtm/flow/rtm_flow_state.h"
#include "rtm/netlist/rtm_drix_slot.h"
#include "rtm/netlist/rtm_dygr.h"
#include "rtm/netlist/rtm_netlist.h"
#include "tests/support/rtm_test_graphs.h"
#include "tests/support/rtm_test_run_state.h"
#include "tests/support/rtm_test_support.h"

namespace {

class RtmSlotConverters : public ::testing::Test
{
protected:
    void SetUp() override
    {
        cfg_set_value("RTM_DRIX_INCLUDE_Q_NODE", "on");
        RTM_CFG::refresh_all_cfgs();
        m_session = rtm_test_example_session("s298");
        m_state = rtm_test_build_post_fit_state(*m_session);
        ASSERT_NE(m_state->rtm_netlist(), nullptr);
        ASSERT_FALSE(RTM_CFG::RTM_NETLIST_EXPAND_TDB_RES.m_value);
        msg_set_debug_channel("rtm", 2);
        msg_clear_records();
    }
    void TearDown() override
    {
        m_state.reset();
        m_session.reset();
        msg_set_debug_channel("rtm", -1);
        cfg_clear_all();
        RTM_CFG::refresh_all_cfgs();
    }

    RTM_DRIX_SLOT_MGR& slots() { return *m_state->drix_slot_mgr(); }
    RTM_NETLIST& rtm() { return *m_state->rtm_netlist(); }
    TDB_NETLIST& tdb() { return *slots().tdb_netlist(); }
    RTM_TDB_DRIX_CONVERTER& tdb_converter() { return *m_state->tdb_netlist_mgr()->tdb_converter(); }
    RTM_NETLIST_DRIX_CONVERTER& rtm_converter() { return *m_state->tdb_netlist_mgr()->rtm_netlist_converter(); }

    // The first anchor of the type whose slot passes the filter.
    template <class FILTER>
    int find_slot(RTM_NODE_TYPE type, FILTER filter)
    {
        for (int id = 0; id < rtm().node_store().size(); ++id) {
            RTM_NODE* node = rtm().node_store().find(id);
            if (node == nullptr || !slots().is_node_anchor_site(RNL_NODE_P(node))) continue;
            const RTM_DRIX_SLOT slot = slots().get_slot_from_slot_id(id);
            if (slot.get_type() == type && filter(slot)) return id;
        }
        return -1;
    }
    // The record the driver would apply, with the keeper's clock source.
    RTM_DRIX_CONVERT_INFO record(int slot_id, bool was_reg, bool is_reg, const TDB_NODE* clk_src)
    {
        RTM_DRIX_CONVERT_INFO info(slots().get_slot_from_slot_id(slot_id), slots());
        info.set_was_reg(was_reg);
        info.set_is_reg(is_reg);
        info.set_is_ff(info.get_slot_type() == RTM_NODE_TYPE_FF);
        info.m_clk_src_node = clk_src;
        return info;
    }
    // The keeper map after a conversion, as the driver leaves it.
    void move_keeper(const RTM_DRIX_CONVERT_INFO& info)
    {
        ASSERT_NE(info.m_new_rtm_node, nullptr);
        slots().release_keeper_of_slot(info.m_slot_id);
        slots().register_keeper(info.m_slot_id, info.m_new_rtm_node->get_id(), info.get_slot_type());
    }
    static std::multiset<int> sources(const TDB_NODE* node)
    {
        std::multiset<int> out;
        for (TDB_EDGE_ITER it = node->begin_synch_edges(); it != TDB_NODE::end_edges(); ++it)
            out.insert((*it)->get_src_node()->get_id());
        return out;
    }
    static std::multiset<int> loads(const TDB_NODE* node)
    {
        std::multiset<int> out;
        for (TDB_EDGE_ITER it = node->begin_fanout(); it != TDB_NODE::end_edges(); ++it)
            out.insert((*it)->get_dst_node()->get_id());
        return out;
    }
    static const TDB_NODE* clock_source(const TDB_NODE* reg)
    {
        const TDB_NODE* clk = (*reg->begin_clock_edges())->get_src_node();
        return (*clk->begin_fanin())->get_src_node();
    }

    std::unique_ptr<DESIGN_SESSION> m_session;
    std::unique_ptr<RTM_FLOW_STATE> m_state;
};

}  // namespace

// A caching flip-flop slot: the comb node takes the register's data inputs
// and loads, the register waits unused and comes back; clean_up then deletes
// the idle comb node in both netlists.
TEST_F(RtmSlotConverters, AFlipFlopSlotGoesToCombAndBackReusingItsRegister)
{
    const int slot_id =
        find_slot(RTM_NODE_TYPE_FF, [](const RTM_DRIX_SLOT& s) { return !s.get_invariant_oterm().is_pseudo_type(); });
    ASSERT_GE(slot_id, 0);
    const RNL_NODE_P keeper = slots().get_keeper_from_slot_id(slot_id);
    ASSERT_TRUE(keeper && keeper->is_reg());
    TDB_NODE* reg = const_cast<TDB_NODE*>(keeper.get_rtm_node()->get_tdb_node());
    const std::multiset<int> data = sources(reg), outs = loads(reg);
    const int tdb_nodes = tdb().get_node_count(), tdb_edges = tdb().get_edge_count();
    const int rtm_nodes = rtm().get_num_nodes(), rtm_edges = rtm().get_num_edges();

    RTM_DRIX_CONVERT_INFO to_comb = record(slot_id, true, false, clock_source(reg));
    rtm_converter().drix_convert_one_no_tdb_re(to_comb);
    tdb_converter().clean_up_deleted_lists();
    const TDB_NODE* comb = to_comb.m_new_tdb_node;
    ASSERT_NE(comb, nullptr);
    EXPECT_FALSE(comb->is_keeper());
    EXPECT_NE(comb->get_name().find(".comb"), std::string::npos) << comb->get_name();
    EXPECT_EQ(sources(comb), data);
    EXPECT_EQ(loads(comb), outs);
    EXPECT_EQ(reg->deprecated_synch_edges_size(), 0);
    EXPECT_TRUE(reg->fanout_edges_empty());
    EXPECT_TRUE(tdb_converter().node_cache().is_unused(reg));
    EXPECT_EQ(rtm().tdb_node_from_rtm_node(to_comb.m_new_rtm_node), comb);
    move_keeper(to_comb);

    RTM_DRIX_CONVERT_INFO to_reg = record(slot_id, false, true, to_comb.m_clk_src_node);
    rtm_converter().drix_convert_one_no_tdb_re(to_reg);
    tdb_converter().clean_up_deleted_lists();
    EXPECT_EQ(to_reg.m_new_tdb_node, reg);
    EXPECT_EQ(to_reg.m_new_rtm_node, keeper.get_rtm_node());
    EXPECT_EQ(sources(reg), data);
    EXPECT_EQ(loads(reg), outs);
    EXPECT_FALSE(tdb_converter().node_cache().is_unused(reg));
    EXPECT_EQ(tdb().get_node_count(), tdb_nodes + 1);
    move_keeper(to_reg);

    tdb_converter().clean_up();
    rtm_converter().clean_up();
    EXPECT_EQ(tdb().get_node_count(), tdb_nodes);
    EXPECT_EQ(tdb().get_edge_count(), tdb_edges);
    EXPECT_EQ(rtm().get_num_nodes(), rtm_nodes);
    EXPECT_EQ(rtm().get_num_edges(), rtm_edges);
    EXPECT_TRUE(rtm_logged("RTM_TDB_DRIX_CONVERTER::clean_up -- DONE"));
    EXPECT_TRUE(rtm_logged("RTM_NETLIST_DRIX_CONVERTER::clean_up -- DONE"));
}

// A routing-register site with no timing node: the bundle is spliced between
// the timing source and its loads with the chain's delays, and taking it out
// joins them again with the summed halves, the first delays back.
TEST_F(RtmSlotConverters, ARoutingRegisterSiteIsSplicedInAndOutWithItsPathDelays)
{
    const RTM_DYGR* dygr = slots().dygr();
    ASSERT_NE(dygr, nullptr);
    const int slot_id = find_slot(RTM_NODE_TYPE_RE, [&](const RTM_DRIX_SLOT& s) {
        const unsigned int gid = s.get_re_gid_safe();
        return !s.is_drix_pre_placed() && dygr->is_drix_gid(gid) && !dygr->is_drix_lab_gid(gid);
    });
    ASSERT_GE(slot_id, 0);
    const RNL_NODE_P site = slots().get_keeper_from_slot_id(slot_id);
    ASSERT_TRUE(site && !site->is_reg());
    // A clock source of the design.
    const TDB_NODE* clk_src = nullptr;
    for (const TDB_NODE* r : rtm_test_flip_flop_registers(*m_session))
        if (clk_src == nullptr) clk_src = clock_source(tdb().get_node(r->get_id()));
    ASSERT_NE(clk_src, nullptr);

    // Every timing edge and its delays before.
    struct EDGE_STATE
    {
        int src, dst, d[4];
    };
    auto edge_states = [&] {
        std::vector<EDGE_STATE> out;
        for (int id = 0; id < tdb().edge_store().size(); ++id) {
            const TDB_EDGE* e = tdb().edge_store().find(id);
            if (e == nullptr) continue;
            EDGE_STATE s{e->get_src_id(), e->get_dst_id(), {}};
            e->get_4_delays(s.d[0], s.d[1], s.d[2], s.d[3], tdb().get_corner(0));
            out.push_back(s);
        }
        return out;
    };
    const std::vector<EDGE_STATE> before = edge_states();
    const int tdb_nodes = tdb().get_node_count();
    const int rtm_nodes = rtm().get_num_nodes(), rtm_edges = rtm().get_num_edges();

    RTM_DRIX_CONVERT_INFO_COLLECTION batch{record(slot_id, false, true, clk_src)};
    rtm_converter().drix_convert_no_tdb_re(batch);
    const TDB_NODE* reg = batch[0].m_new_tdb_node;
    ASSERT_NE(reg, nullptr);
    EXPECT_TRUE(reg->is_reg());
    EXPECT_NE(reg->get_name().find("_dff"), std::string::npos) << reg->get_name();
    // D, R, C and Q are new; the site stays retiming-only.
    EXPECT_EQ(tdb().get_node_count(), tdb_nodes + 4);
    ASSERT_EQ(reg->fanout_edges_size(), 1);
    const TDB_NODE* q = (*reg->begin_fanout())->get_dst_node();
    EXPECT_FALSE(q->fanout_edges_empty());
    EXPECT_EQ(rtm().tdb_node_from_rtm_node(batch[0].m_new_rtm_node), reg);
    EXPECT_TRUE(rtm_logged("rtm_netlist_drix_convert_no_tdb_re: done"));
    move_keeper(batch[0]);

    batch = {record(slot_id, true, false, clk_src)};
    rtm_converter().drix_convert_no_tdb_re(batch);
    EXPECT_EQ(batch[0].m_new_tdb_node, nullptr);
    EXPECT_EQ(batch[0].m_new_rtm_node, site.get_rtm_node());
    move_keeper(batch[0]);

    const std::vector<EDGE_STATE> after = edge_states();
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < before.size(); ++i) {
        SCOPED_TRACE(std::to_string(before[i].src) + " -> " + std::to_string(before[i].dst));
        EXPECT_EQ(after[i].src, before[i].src);
        EXPECT_EQ(after[i].dst, before[i].dst);
        for (int k = 0; k < 4; ++k) EXPECT_EQ(after[i].d[k], before[i].d[k]) << k;
    }
    EXPECT_EQ(tdb().get_node_count(), tdb_nodes);
    EXPECT_EQ(rtm().get_num_nodes(), rtm_nodes);
    EXPECT_EQ(rtm().get_num_edges(), rtm_edges);
}

TEST_F(RtmSlotConverters, EmptyBatchesOnlyLogTheirTwoLines)
{
    RTM_DRIX_CONVERT_INFO_COLLECTION none;
    tdb_converter().drix_convert(none);
    rtm_converter().drix_convert(none);
    EXPECT_EQ(rtm_channel_lines(),
              (std::vector<std::string>{"RTM_TDB_DRIX_CONVERTER: drix_convert (size 0) [FREE NODES]",
                                        "rtm_tdb_drix_convert: done", "rtm_netlist_drix_convert (size 0) [FREE NODES]",
                                        "rtm_netlist_drix_convert: done"}));
}

// Without the q option the two converters name the same registers as having
// a q node: the flip-flops (and pre-placed routing registers).
TEST_F(RtmSlotConverters, BothQNodeRulesAgreeOnEveryRegisterSlot)
{
    cfg_set_value("RTM_DRIX_INCLUDE_Q_NODE", "off");
    RTM_CFG::refresh_all_cfgs();
    int checked = 0;
    for (int id = 0; id < rtm().node_store().size(); ++id) {
        RTM_NODE* node = rtm().node_store().find(id);
        if (node == nullptr || !slots().is_node_anchor_site(RNL_NODE_P(node))) continue;
        const RNL_NODE_P keeper = slots().get_keeper_from_slot_id(id);
        if (!keeper || !keeper->is_reg()) continue;
        const TDB_NODE* reg = keeper.get_rtm_node()->get_tdb_node();
        EXPECT_EQ(tdb_converter().have_q_node(reg), rtm_converter().have_q_node(id)) << id;
        ++checked;
    }
    EXPECT_GT(checked, 0);
}

// A slot that does not cache finds its node in the cache: an internal error
// naming the slot instead of a reuse.
TEST_F(RtmSlotConverters, ANonCachingSlotRefusesACachedNode)
{
    const RTM_DYGR* dygr = slots().dygr();
    const int slot_id = find_slot(RTM_NODE_TYPE_RE, [&](const RTM_DRIX_SLOT& s) {
        const unsigned int gid = s.get_re_gid_safe();
        return !s.is_drix_pre_placed() && dygr->is_drix_gid(gid) && !dygr->is_drix_lab_gid(gid);
    });
    ASSERT_GE(slot_id, 0);
    ASSERT_FALSE(tdb_converter().cache_slot_nodes(slot_id));
    TDB_NODE* any = tdb().node_store().find(0);
    tdb_converter().node_cache().insert_reg_node_from_slot_id(slot_id, any);
    RTM_DRIX_CONVERT_INFO info = record(slot_id, false, true, nullptr);
    const std::string error = internal_error_text([&] { tdb_converter().find_or_create_register_bundle(info, false); });
    EXPECT_EQ(error.rfind("Found keeper node for comb " + std::to_string(slot_id) + "/", 0), 0u) << error;
}

// A register that keeps its clock but gets another clock hop: the clock
// input edge is tied to the hop and carries its route at every corner; a
// second call finds the same hop and the same delays and writes nothing.
TEST_F(RtmSlotConverters, ANewClockHopReTiesTheClockInputEdgeWithTheHopsRoute)
{
    const std::vector<const TDB_NODE*> regs = rtm_test_flip_flop_registers(*m_session);
    ASSERT_GE(regs.size(), 2u);
    auto clock_input = [&](const TDB_NODE* reg) {
        const TDB_NODE* clk = (*reg->begin_clock_edges())->get_src_node();
        return *clk->begin_fanin();
    };
    TDB_NODE* reg = tdb().get_node(regs[0]->get_id());
    TDB_EDGE* edge = clock_input(reg);
    int other_hop = KGL::INVALID_ID;
    for (const TDB_NODE* r : regs) {
        const int hop = tdb().get_re_hop_for_ic_edge(clock_input(tdb().get_node(r->get_id())));
        if (hop != tdb().get_re_hop_for_ic_edge(edge)) other_hop = hop;
    }
    ASSERT_NE(other_hop, KGL::INVALID_ID);

    SCOPED_OPTION<RTM_CFG_BOOL> no_map(RTM_CFG::RTM_ENABLE_CLOCK_MAP_DELAYS, false);
    RTM_DRIX_CONVERT_INFO info;
    info.set_was_reg(true);
    info.set_is_reg(true);
    info.m_new_tdb_node = reg;
    info.m_clk_src_node = edge->get_src_node();
    info.m_clk_re_hop_id = other_hop;
    RTM_TDB_NETLIST_MGR& mgr = *m_state->tdb_netlist_mgr();
    mgr.set_clock_edge_delay(info);
    EXPECT_EQ(tdb().get_re_hop_for_ic_edge(edge), other_hop);
    EXPECT_TRUE(mgr.compare_clock_delays_to_re_hop_delays(edge, other_hop));
    for (const TDB_CORNER* corner : mgr.get_corner_mgr()->get_corners()) {
        const std::array<float, 4>& hop = tdb().get_re_hop_delays(corner).get_re_hop(other_hop);
        EXPECT_EQ(edge->get_delay(TDB_MAX, TDB_DELAY_EDGE_RISE, corner), mc_seconds_to_ps(hop[0]));
        EXPECT_EQ(edge->get_delay(TDB_MIN, TDB_DELAY_EDGE_FALL, corner), mc_seconds_to_ps(hop[3]));
    }
    const auto edits = tdb().get_delay_edit_count();
    mgr.set_clock_edge_delay(info);
    EXPECT_EQ(tdb().get_delay_edit_count(), edits);

    info.m_clk_re_hop_id = KGL::INVALID_ID;
    EXPECT_EQ(internal_error_text([&] { mgr.set_clock_edge_delay(info); }),
              "re_hop_mgr->get_gid(re_hop_id) != DEV_ILLEGAL_GLOBAL_ID");
}

// Converted registers on a design whose last clock hops have delays: one
// that keeps its clock hop is left alone, one that takes another register's
// hop ends, after a fresh analysis, with that register's clock arrival as a
// fresh load of the design computes it, in every corner the run loads.
TEST(RtmClockEdgeOfConvertedRegisters, KeptAndNewHopsGiveTheArrivalOfAFreshLoad)
{
    std::unique_ptr<DESIGN> design =
        design_load(std::string(RTM_SOURCE_DIR) + "/examples/iscas89/s298.blif", {}, nullptr);
    for (size_t c = 0; c < design->corners.size(); ++c) {
        const int k = static_cast<int>(c);
        design->corners[c].clock_last_hop = {31 + k, 23 + k, 35 + k, 21 + k};
    }
    DESIGN_TIMING timing = design_build_timing(*design);
    auto session = std::make_unique<DESIGN_SESSION>(std::move(design), std::move(timing));
    std::unique_ptr<RTM_FLOW_STATE> state = rtm_test_build_post_fit_state(*session);
    TDB_NETLIST& tdb = *state->drix_slot_mgr()->tdb_netlist();
    RTM_TDB_NETLIST_MGR& mgr = *state->tdb_netlist_mgr();

    // The fresh load: the same design and placement built and analysed anew.
    DESIGN_TIMING fresh = design_build_timing(session->design());
    ASSERT_TRUE(fresh.engine->perform_analysis(3));
    auto fresh_clock = [&](const TDB_NODE* reg, int corner) {
        const std::vector<STA_REG_CLOCK> clocks =
            fresh.engine->get_register_clocks(reg->get_id(), fresh.netlist->get_corner(corner));
        EXPECT_EQ(clocks.size(), 1u);
        return clocks.empty() ? std::make_pair(0, 0) : std::make_pair(clocks[0].late, clocks[0].early);
    };
    auto clock_input = [&](const TDB_NODE* reg) {
        const TDB_NODE* clk = (*reg->begin_clock_edges())->get_src_node();
        return *clk->begin_fanin();
    };
    const std::vector<const TDB_NODE*> regs = rtm_test_flip_flop_registers(*session);
    ASSERT_GE(regs.size(), 2u);
    TDB_NODE* kept = tdb.get_node(regs[0]->get_id());
    TDB_NODE* moved = tdb.get_node(regs[1]->get_id());
    // A register clocked later or earlier than the moved one.
    const TDB_NODE* donor = nullptr;
    for (const TDB_NODE* r : regs)
        if (fresh_clock(r, 0) != fresh_clock(moved, 0)) donor = r;
    ASSERT_NE(donor, nullptr);

    auto record = [&](TDB_NODE* reg, int hop) {
        RTM_DRIX_CONVERT_INFO info;
        info.set_was_reg(true);
        info.set_is_reg(true);
        info.m_new_tdb_node = reg;
        info.m_clk_src_node = clock_input(reg)->get_src_node();
        info.m_clk_re_hop_id = hop;
        return info;
    };
    const auto edits = tdb.get_delay_edit_count();
    mgr.set_clock_edge_delay(record(kept, tdb.get_re_hop_for_ic_edge(clock_input(kept))));
    EXPECT_EQ(tdb.get_delay_edit_count(), edits);
    const int donor_hop = tdb.get_re_hop_for_ic_edge(clock_input(tdb.get_node(donor->get_id())));
    mgr.set_clock_edge_delay(record(moved, donor_hop));
    EXPECT_EQ(tdb.get_re_hop_for_ic_edge(clock_input(moved)), donor_hop);

    STA_TIMER_ENGINE* engine = sta_get_db_mgr()->get_timer_engine();
    ASSERT_NE(engine, nullptr);
    ASSERT_EQ(engine->get_netlist(), &tdb);
    ASSERT_TRUE(engine->perform_analysis(3));
    // The corners the run loads: the ones its clock edges follow.
    const std::vector<TDB_CORNER*>& corners = mgr.get_corner_mgr()->get_corners();
    ASSERT_FALSE(corners.empty());
    for (const TDB_CORNER* corner : corners) {
        SCOPED_TRACE(corner->get_name());
        for (const auto& pair : {std::make_pair(kept, regs[0]), std::make_pair(moved, donor)}) {
            const std::vector<STA_REG_CLOCK> clocks = engine->get_register_clocks(pair.first->get_id(), corner);
            ASSERT_EQ(clocks.size(), 1u);
            EXPECT_EQ(std::make_pair(clocks[0].late, clocks[0].early), fresh_clock(pair.second, corner->get_index()))
                << pair.first->get_name();
        }
    }
}

// The node cache answers by slot id across the bit words' edges, far past
// the last entry and for a negative id, keeps the first entry of an id and
// forgets every entry.
TEST(RtmDrixNodeCache, LookupsFollowTheEntriesAcrossGrowthAndForget)
{
    struct L_NODE
    {
        int id;
        int get_id() const { return id; }
    };
    std::array<L_NODE, 6> nodes{{{1}, {2}, {3}, {4}, {5}, {6}}};
    RTM_DRIX_RZ_NODE_CACHE<L_NODE> cache;
    const std::vector<std::pair<int, L_NODE*>> regs = {
        {0, &nodes[0]}, {63, &nodes[1]}, {64, &nodes[2]}, {5000, &nodes[3]}, {-1, &nodes[4]}};
    const std::vector<std::pair<int, L_NODE*>> combs = {{63, &nodes[5]}, {7, &nodes[0]}};
    for (const auto& entry : regs) cache.insert_reg_node_from_slot_id(entry.first, entry.second);
    for (const auto& entry : combs) cache.insert_comb_node_from_slot_id(entry.first, entry.second);
    cache.insert_reg_node_from_slot_id(63, &nodes[5]);  // never replaced

    auto expected = [](const std::vector<std::pair<int, L_NODE*>>& entries, int id) -> L_NODE* {
        for (const auto& entry : entries)
            if (entry.first == id) return entry.second;
        return nullptr;
    };
    const std::vector<int> probes = {-2, -1, 0, 1, 7, 62, 63, 64, 65, 127, 128, 4999, 5000, 5001, 1 << 20};
    for (const int id : probes) {
        SCOPED_TRACE(id);
        EXPECT_EQ(cache.get_reg_node_from_slot_id(id), expected(regs, id));
        EXPECT_EQ(cache.get_comb_node_from_slot_id(id), expected(combs, id));
    }

    cache.forget();
    for (const int id : probes) {
        EXPECT_EQ(cache.get_reg_node_from_slot_id(id), nullptr) << id;
        EXPECT_EQ(cache.get_comb_node_from_slot_id(id), nullptr) << id;
    }
    cache.insert_comb_node_from_slot_id(5000, &nodes[1]);
    EXPECT_EQ(cache.get_comb_node_from_slot_id(5000), &nodes[1]);
    EXPECT_EQ(cache.get_reg_node_from_slot_id(5000), nullptr);
}
