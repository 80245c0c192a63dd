// The Skyhop driver object on a small design's flow: its own mask of
// reasons it never relaxes, the long-path warning channel and the search
// for the delay a delay-mode pipelining step removes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/cfg/cfg.h"
#include "host/design/design_session.h"
#include "host/tdb/tdb_netlist.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/constraint_graph/rtm_constraint_graph.h"
#include "rtm/constraint_graph/rtm_rbf_edge.h"
#include "rtm/delay/rtm_corner_mgr.h"
#include "rtm/dual_graph/rtm_dual_graph.h"
#include "rtm/hold/rtm_nc_analyzer.h"
#include "rtm/netlist/rtm_netlist.h"
#include "rtm/recommendations/rtm_shc.h"
#include "rtm/report/rtm_report.h"
#include "rtm/restrictions/rtm_dont_touch.h"
#include "tests/support/rtm_test_flow_run.h"
#include "tests/support/rtm_test_graphs.h"
#include "tests/support/rtm_test_support.h"

namespace {

using PATH = std::vector<RTM_NC_PATH_ENTRY>;

class RtmShc : public testing::Test, protected RTM_TEST_FLOW_RUN
{
protected:
    explicit RtmShc(void (*prepare)(DESIGN_SESSION&) = nullptr)
        : RTM_TEST_FLOW_RUN(s_rtm_test_two_clocks_blif, BLIF_IMPORT_OPTIONS(), prepare)
    {}
    RTM_SHC make() { return RTM_SHC(flow(), state(), m_fmax, flow().interp()); }

    const RNL_NETLIST* rnl() { return state().rnl_netlist(); }
    RNL_NODE_P handle(const TDB_NODE* node)
    {
        if (const RTM_NETLIST* rtm = rnl()->get_rtm_netlist()) return RNL_NODE_P(rtm->rtm_node_from_tdb_node(node));
        return RNL_NODE_P(node);
    }
    // From the first flip-flop's register along first fan-outs to the next
    // register.
    PATH register_to_register()
    {
        const std::vector<const TDB_NODE*> regs = rtm_test_flip_flop_registers(session());
        PATH path;
        if (regs.empty()) return path;
        RNL_NODE_P node = handle(regs.front());
        path.emplace_back(node);
        for (int step = 0; step < 50; ++step) {
            const RNL_EDGE_RANGE out = node.fanouts(rnl());
            if (out.first == out.second) break;
            node = (*out.first).get_dst_node(rnl());
            path.emplace_back(node);
            if (node.is_reg()) break;
        }
        return path;
    }
    // The host edges between consecutive non-register entries (a routing
    // edge of the retiming netlist alone has none).
    std::vector<TDB_EDGE*> inner_host_edges(const PATH& path)
    {
        std::vector<TDB_EDGE*> out;
        for (size_t i = 0; i + 1 < path.size(); ++i) {
            const RNL_NODE_P a = path[i].get_rnl_node();
            const RNL_NODE_P b = path[i + 1].get_rnl_node();
            if (a.is_reg() || b.is_reg()) continue;
            if (TDB_EDGE* e = host_edge(a, b)) out.push_back(e);
        }
        return out;
    }
    void set_delay(TDB_EDGE* e, int d) { e->set_4_delays(d, d, d, d, state().corner_mgr()->get_current_corner()); }
    // The host edge between two consecutive entries (null for none).
    TDB_EDGE* host_edge(RNL_NODE_P a, RNL_NODE_P b)
    {
        for (RNL_EDGE_ITER it = a.fanouts(rnl()).first; it != a.fanouts(rnl()).second; ++it)
            if ((*it).get_dst_node(rnl()) == b) return const_cast<TDB_EDGE*>((*it).get_tdb_edge(rnl()));
        return nullptr;
    }
    int delay(const TDB_EDGE* e)
    {
        return e->get_delay(TDB_MAX, TDB_DELAY_EDGE_BOTH, state().corner_mgr()->get_current_corner());
    }

    RTM_FMAX_INFO m_fmax;
};

TEST_F(RtmShc, EachObjectKeepsItsOwnMaskOfReasonsNeverRelaxed)
{
    const uint64_t dual_clock_ram = uint64_t(1) << RTM_DONT_TOUCH::DT_DUAL_CLOCK_RAM;
    for (const bool on : {true, false, true}) {
        SCOPED_OPTION<RTM_CFG_BOOL> rams(RTM_CFG::RTM_ENABLE_SH_OF_DUAL_CLOCK_RAMS, on);
        const RTM_SHC shc = make();
        EXPECT_EQ(shc.non_shc_dt_reasons(), on ? RTM_SHC::s_non_shc_dt_reasons & ~dual_clock_ram
                                               : RTM_SHC::s_non_shc_dt_reasons)
            << on;
        // The class mask the don't-touch rules read keeps its load value.
        EXPECT_EQ(RTM_SHC::s_non_shc_dt_reasons, 0x7BFFDFFFFEFFFF9ull);
    }
}

TEST_F(RtmShc, WarningLinesAreKeptAndLogged)
{
    RTM_SHC shc = make();
    EXPECT_TRUE(shc.lp_warnings().empty());
    shc.lp_warning_msg("Warning: We hit a %s critical chain on superct %d", "None", 3);
    EXPECT_EQ(shc.lp_warnings(), std::vector<std::string>{"Warning: We hit a None critical chain on superct 3"});
    EXPECT_TRUE(
        debug_logged_containing("CRITICAL LONG PATH BREAKER: Warning: We hit a None critical chain on superct 3"));

    const PATH path = register_to_register();
    ASSERT_GE(path.size(), 2u);
    const RBF_EDGE& edge = state().constraint_graph()->get_edge(0);
    shc.lp_warning_dump_rbf_edge(&edge, path);
    ASSERT_EQ(shc.lp_warnings().size(), 2 + path.size());
    EXPECT_EQ(shc.lp_warnings()[1], " " + edge.dump(state().rbf_edge_info_mgr()));
    for (size_t i = 0; i < path.size(); ++i)
        EXPECT_EQ(shc.lp_warnings()[2 + i], "  " + path[i].get_rnl_node().get_string_name(rnl()));
}

TEST_F(RtmShc, DelayEdgeIsTheLargestInsideADualGraphNode)
{
    const RTM_SHC shc = make();
    const PATH path = register_to_register();
    ASSERT_GE(path.size(), 3u);
    ASSERT_TRUE(path.front().get_rnl_node().is_reg() && path.back().get_rnl_node().is_reg());
    TDB_EDGE* edge = nullptr;
    unsigned int node = 0;

    // Registers only: nothing to remove.
    shc.get_edge_to_reduce_delays({path.front(), path.back()}, edge, node);
    EXPECT_EQ(edge, nullptr);
    EXPECT_EQ(node, 0xFFFFFFFFu);

    // The path between the registers, cut to a pair with a host edge (the
    // stand-in host has no nodes for the routing of the retiming netlist).
    PATH cut;
    TDB_EDGE* inner = nullptr;
    for (size_t i = 1; i + 2 < path.size() && inner == nullptr; ++i) {
        inner = host_edge(path[i].get_rnl_node(), path[i + 1].get_rnl_node());
        if (inner != nullptr) cut = {path.front(), path[i], path[i + 1], path.back()};
    }
    ASSERT_NE(inner, nullptr);
    set_delay(inner, 90);
    shc.get_edge_to_reduce_delays(cut, edge, node);
    EXPECT_EQ(edge, inner);
    EXPECT_NE(node, 0xFFFFFFFFu);
    // Only negative delays: nothing.
    set_delay(inner, -5);
    shc.get_edge_to_reduce_delays(cut, edge, node);
    EXPECT_EQ(edge, nullptr);
    EXPECT_EQ(node, 0xFFFFFFFFu);
}

// The host view: every edge of the path is a host edge.
void l_host_view(DESIGN_SESSION&)
{
    cfg_set_value("RTM_NETLIST_ENABLE", "off");
    RTM_CFG::refresh_all_cfgs();
}

class RtmShcHostView : public RtmShc
{
protected:
    RtmShcHostView() : RtmShc(&l_host_view) {}
};

TEST_F(RtmShcHostView, LargestDelayWinsAndEqualDelaysKeepTheEarlierPair)
{
    ASSERT_FALSE(rnl()->is_rtm_based());
    const RTM_SHC shc = make();
    const PATH path = register_to_register();
    const std::vector<TDB_EDGE*> inner = inner_host_edges(path);
    ASSERT_GE(inner.size(), 2u);
    TDB_EDGE* edge = nullptr;
    unsigned int node = 0;
    for (TDB_EDGE* e : inner) set_delay(e, 40);
    set_delay(inner.back(), 90);
    shc.get_edge_to_reduce_delays(path, edge, node);
    EXPECT_EQ(edge, inner.back());
    EXPECT_NE(node, 0xFFFFFFFFu);
    set_delay(inner.back(), 40);
    shc.get_edge_to_reduce_delays(path, edge, node);
    EXPECT_EQ(edge, inner.front());
}

TEST_F(RtmShc, DelayEdgeSearchChecks)
{
    const RTM_SHC shc = make();
    const PATH path = register_to_register();
    ASSERT_GE(path.size(), 4u);
    TDB_EDGE* edge = nullptr;
    unsigned int node = 0;
    EXPECT_EQ(rtm_internal_error([&] { shc.get_edge_to_reduce_delays({path.front()}, edge, node); }),
              "path.size() >= 2");
    EXPECT_EQ(rtm_internal_error([&] { shc.get_edge_to_reduce_delays({path[1], RTM_NC_PATH_ENTRY()}, edge, node); }),
              "next_node");
    // Two non-register nodes the path reaches in the other order.
    EXPECT_EQ(rtm_internal_error([&] { shc.get_edge_to_reduce_delays({path[2], path[1]}, edge, node); }),
              "candidate_edge");
}

}  // namespace
