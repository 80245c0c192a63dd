// The Skyhop driver object on a small design's flow: its own mask of
// reasons it never relaxes, the long-path warning channel and the search
// for the delay a delay-mode pipelining step removes.
#include <gtest/gtest.h>

#include <pthread.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "host/cfg/cfg.h"
#include "host/cdb/cdb_atom.h"
#include "host/design/design.h"
#include "host/design/design_session.h"
#include "host/dev/dev_device.h"
#include "host/rdb/rdb.h"
#include "host/tdb/tdb_netlist.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/constraint_graph/rtm_constraint_graph.h"
#include "rtm/constraint_graph/rtm_rbf_edge.h"
#include "rtm/delay/rtm_corner_mgr.h"
#include "rtm/dual_graph/rtm_dual_graph.h"
#include "rtm/flow/rtm_flow_state.h"
#include "rtm/hold/rtm_nc_analyzer.h"
#include "rtm/hold/rtm_vlat_info.h"
#include "rtm/netlist/rtm_drix_slot.h"
#include "rtm/netlist/rtm_netlist.h"
#include "rtm/recommendations/rtm_long_path_info.h"
#include "rtm/recommendations/rtm_shc.h"
#include "rtm/report/rtm_report.h"
#include "rtm/restrictions/rtm_dont_touch.h"
#include "tests/support/rtm_test_flow_run.h"
#include "tests/support/rtm_test_graphs.h"
#include "tests/support/rtm_test_loop_design.h"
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
        EXPECT_EQ(shc.non_shc_dt_reasons(),
                  on ? RTM_SHC::s_non_shc_dt_reasons & ~dual_clock_ram : RTM_SHC::s_non_shc_dt_reasons)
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
    // The whole path, routing hops of the retiming netlist included: the
    // hops without host edges are passed over.
    set_delay(inner, 100000);
    shc.get_edge_to_reduce_delays(path, edge, node);
    EXPECT_EQ(edge, inner);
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
    EXPECT_EQ(rtm_internal_error([&] {
                  shc.get_edge_to_reduce_delays({path[1], RTM_NC_PATH_ENTRY()}, edge, node);
              }),
              "next_node");
    // Two non-register nodes the path reaches in the other order.
    EXPECT_EQ(rtm_internal_error([&] {
                  shc.get_edge_to_reduce_delays({path[2], path[1]}, edge, node);
              }),
              "candidate_edge");
}

// --- The loop's conversions, priorities and stop report ---------------------------------

TEST(RtmShcConversions, FrequencyAndSlackOfATarget)
{
    const struct
    {
        int slack, relationship;
        uint64_t hz;
    } frequencies[] = {
        {-100, 1000, 909090909},               // 1e12 / 1100 ps, rounded
        {0, 4000, 250000000},                  // exactly 250 MHz
        {1000, 1000, UINT64_MAX},              // slack at the relationship: unbounded
        {2000, 1000, UINT64_MAX}, {-5, 0, 0},  // no relationship
    };
    for (const auto& c : frequencies)
        EXPECT_EQ(RTM_SHC::frequency_of(c.slack, c.relationship), c.hz) << c.slack << " " << c.relationship;
    EXPECT_EQ(RTM_SHC::slack_of(1000000000ull, 1000), 0);
    EXPECT_EQ(RTM_SHC::slack_of(250000000ull + 25000000ull, 4000), 364);  // 4000 - 3636.36
    EXPECT_EQ(RTM_SHC::slack_of(0, 1000), -2147483647);
    EXPECT_EQ(RTM_SHC::slack_of(1000, 0), -2147483647);
    // A transfer at infinite frequency raised by a step stays at its
    // relationship: the addition saturates instead of wrapping to delta - 1.
    const uint64_t raised = RTM_SHC::saturating_add(RTM_SHC::frequency_of(1000, 1000), 25000000ull);
    EXPECT_EQ(raised, UINT64_MAX);
    EXPECT_EQ(RTM_SHC::slack_of(raised, 1000), 1000);
    EXPECT_EQ(RTM_SHC::saturating_add(3, 4), 7u);
}

TEST(RtmShcConversions, PriorityNames)
{
    const std::vector<std::string> names = {"NONE",
                                            "DONT_TOUCH_ACLEAR",
                                            "DONT_TOUCH_USER",
                                            "SYNCHRONIZER_FW_ONLY_PRIO",
                                            "VLAT_LIMIT",
                                            "POWER_UP",
                                            "UNREGISTERED_DSP",
                                            "UNREGISTERED_RAM",
                                            "DONT_TOUCH_BURIED_SKYHOPABLE",
                                            "DONT_TOUCH_NON_SLOT_SKYHOPABLE",
                                            "DONT_TOUCH_BURIED_DUAL_CLOCK_RAM",
                                            "VLAT_RAM_LIMIT",
                                            "RAM_RW_LATENCY_LIMIT",
                                            "SP_BROADCAST_LIMIT",
                                            "SP_CAPACITY_LIMIT",
                                            "CRITICAL_TIMING_PATH"};
    for (int p = -1; p <= 14; ++p) EXPECT_EQ(RTM_SHC::constraint_priority_string(p), names[p + 1]) << p;
    EXPECT_STREQ(RTM_SHC::constraint_priority_string(15), "<UNKNOWN PRIO?!?!>");
    EXPECT_STREQ(RTM_SHC::constraint_priority_string(-2), "<UNKNOWN PRIO?!?!>");
}

TEST_F(RtmShc, StopReasonLines)
{
    const std::vector<std::string> five = {
        "Skyhop stopped artificially pipelining critical paths because it couldn't find another path to pipeline",
        "This could be because we got stuck on a critical chain that was unbreakable (path limit or none-type), or",
        "because we got stuck on a failing timing constraint that we don't know how to pipeline because of technical",
        "limitations (e.g. path is cross-clock transfer, or multiple clock sources drive keepers on the path). See",
        "the flow warning messages below for more details."};
    const std::vector<std::string> tail = {"", "Flow Warnings:", "", "(no warnings)"};
    auto with_tail = [&](std::vector<std::string> lines) {
        lines.insert(lines.end(), tail.begin(), tail.end());
        return lines;
    };
    const struct
    {
        bool done;
        int iteration, stop_after, max_iterations, max_paths;
        std::vector<std::string> lines;
    } cases[] = {
        {true, 4, -1, 25, 500, with_tail(five)},
        // No path recorded and a limit of 0: the limit counts as reached.
        {true, 4, -1, 25, 0,
         with_tail(
             {"Skyhop artificially broke 0 critical chains (limit 0)",
              "You may get additional results by increasing the limit via ini rtm_max_broken_timing_constraints"})},
        {false, 0, 0, 25, 500,
         with_tail({"Skyhop stopped artificially breaking critical chains on iteration 0",
                    "This is because we hit the limit specified by the ini rtm_stop_most_outer_loop_after_iteration"})},
        {false, 25, -1, 25, 500,
         with_tail({"Skyhop stopped artificially breaking critical chains on iteration 25",
                    "This is because we hit the limit specified by the ini rtm_max_most_outer_loop_iterations"})},
        {false, 3, -1, -1, 500,
         with_tail({"What? Skyhop stopped artificially breaking critical chains on iteration 3",
                    "Apparently this is for no reason at all ... you should complain to the maintainer of the",
                    "rtm_enable_sh_of_all_timing_constraints flow"})},
    };
    const RTM_SHC shc = make();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines.front());
        SCOPED_OPTION<RTM_CFG_INT> stop(RTM_CFG::RTM_STOP_MOST_OUTER_LOOP_AFTER_ITERATION, c.stop_after);
        SCOPED_OPTION<RTM_CFG_INT> max(RTM_CFG::RTM_MAX_MOST_OUTER_LOOP_ITERATIONS, c.max_iterations);
        SCOPED_OPTION<RTM_CFG_INT> paths(RTM_CFG::RTM_MAX_BROKEN_TIMING_CONSTRAINTS, c.max_paths);
        EXPECT_EQ(shc.limiting_reason_lines(c.done, c.iteration), c.lines);
    }
    // Collected warnings replace "(no warnings)", in their order.
    RTM_SHC warned = make();
    warned.lp_warning_msg("first");
    warned.lp_warning_msg("second");
    const std::vector<std::string> lines = warned.limiting_reason_lines(true, 1);
    EXPECT_EQ(std::vector<std::string>(lines.end() - 5, lines.end()),
              (std::vector<std::string>{"", "Flow Warnings:", "", "first", "second"}));
}

// The limit of pipelined paths (500 by default): the 500th fix is allowed,
// the test at 500 recorded paths refuses with the limit warning, and the
// stop report counts them against the limit. Delay mode, where the limit is
// the only check after the path's delay edge.
TEST_F(RtmShc, PipeliningStopsAtTheLimitOfBrokenPaths)
{
    SCOPED_OPTION<RTM_CFG_BOOL> on(RTM_CFG::RTM_ENABLE_SH_OF_ALL_TIMING_CONSTRAINTS, true);
    SCOPED_OPTION<RTM_CFG_BOOL> delays(RTM_CFG::RTM_ENABLE_SH_OF_ALL_TIMING_CONSTRAINTS_USING_DELAYS, true);
    ASSERT_EQ(RTM_CFG::RTM_MAX_BROKEN_TIMING_CONSTRAINTS.m_value, 500);
    RTM_CONSTRAINT_GRAPH& graph = *state().constraint_graph();
    const RTM_DUAL_GRAPH& dg = *state().dual_graph();
    // A failing setup constraint along a register-to-register path (this
    // small design meets timing and has none).
    const PATH path = register_to_register();
    ASSERT_GE(path.size(), 3u);
    const int from = dg.find_edge(path.front().get_rnl_node());
    const int to = dg.find_edge(path.back().get_rnl_node());
    ASSERT_GE(from, 0);
    ASSERT_GE(to, 0);
    RBF_EDGE* edge = nullptr;
    graph.add_setup_constraint_edge(dg.get_edge(from).get_dst_node_id(), dg.get_edge(to).get_src_node_id(), -1,
                                    RBF_EDGE::SETUP, from, to, &edge, RTM_SLACK(-100, 1000), 0, {});
    ASSERT_NE(edge, nullptr);
    RTM_BROKEN_LONG_PATH_INFO& info = graph.get_broken_long_path_info();
    const auto record = [&] { info.add_path(RTM_BROKEN_LONG_PATH(edge, {}, RTM_CHAIN::LACK_REG_TYPE, {}, {}, {0})); };
    for (int i = 0; i < 499; ++i) record();
    RTM_SHC shc = make();
    EXPECT_TRUE(shc.is_fixable_critical_timing_path(edge, RTM_CHAIN::LACK_REG_TYPE));
    EXPECT_TRUE(shc.lp_warnings().empty());
    record();
    EXPECT_FALSE(shc.is_fixable_critical_timing_path(edge, RTM_CHAIN::LACK_REG_TYPE));
    EXPECT_EQ(shc.lp_warnings(), (std::vector<std::string>{
                                     "Warning: We found a timing constraint that long-path breaking could fix, but "
                                     "we've hit the limit from ini rtm_max_broken_timing_constraints"}));
    const std::vector<std::string> lines = shc.limiting_reason_lines(true, 3);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "Skyhop artificially broke 500 critical chains (limit 500)");
    EXPECT_EQ(lines[1], "You may get additional results by increasing the limit via ini rtm_max_broken_timing_constraints");
}

TEST_F(RtmShc, StopReportNeedsPipeliningOn)
{
    RTM_SHC shc = make();
    RDB_FOLDER_OBJECT folder("x");
    SCOPED_OPTION<RTM_CFG_BOOL> off(RTM_CFG::RTM_ENABLE_SH_OF_ALL_TIMING_CONSTRAINTS, false);
    EXPECT_EQ(rtm_internal_error([&] { shc.report_limiting_reason_for_sh_of_all_timing_constraints(folder, true, 1); }),
              "RTM_CFG::RTM_ENABLE_SH_OF_ALL_TIMING_CONSTRAINTS");
}

TEST_F(RtmShc, EdgeToFixUpIsTheLowestPriorityInCycleOrder)
{
    RTM_SHC shc = make();
    RTM_CONSTRAINT_GRAPH& graph = *state().constraint_graph();
    EXPECT_EQ(shc.find_edge_to_fixup({}, RTM_CHAIN::NONE_TYPE), RTM_SHC::PRIORITY_CANDIDATE(RTM_SHC::NONE, nullptr));
    // Basic edges lift no restriction.
    std::vector<unsigned long> basics;
    for (uint32_t id = 0; id < graph.get_num_edges() && basics.size() < 3; ++id)
        if (graph.get_edge_ptr(id) != nullptr && graph.get_edge(id).get_type() == RBF_EDGE::BASIC) basics.push_back(id);
    ASSERT_FALSE(basics.empty());
    EXPECT_EQ(shc.find_edge_to_fixup(basics, RTM_CHAIN::NONE_TYPE).second, nullptr);
    // A cycle naming no live edge.
    EXPECT_EQ(rtm_internal_error([&] { shc.find_edge_to_fixup({graph.get_num_edges() + 7ul}, RTM_CHAIN::NONE_TYPE); }),
              "edge");
}

// More than 16 candidates of one priority (where an unstable sort would
// scramble them): the earliest in cycle order wins, whatever the order.
TEST_F(RtmShc, EdgeToFixUpAmongManyEqualPrioritiesIsTheEarliest)
{
    RTM_SHC shc = make();
    RTM_CONSTRAINT_GRAPH& graph = *state().constraint_graph();
    RBF_EDGE* basic = nullptr;
    for (uint32_t id = 0; id < graph.get_num_edges() && basic == nullptr; ++id)
        if (graph.get_edge_ptr(id) != nullptr && graph.get_edge(id).get_type() == RBF_EDGE::BASIC &&
            graph.get_edge(id).get_src_node_id() != graph.get_edge(id).get_dst_node_id())
            basic = graph.get_edge_ptr(id);
    ASSERT_NE(basic, nullptr);
    const uint32_t src = basic->get_src_node_id(), dst = basic->get_dst_node_id(), e1 = basic->get_edge1();
    const unsigned long basic_id = basic->get_id();
    std::vector<unsigned long> same;
    for (int weight = 0; weight < 24; ++weight) {
        RBF_EDGE* out = nullptr;
        ASSERT_TRUE(graph.add_non_timing_constraint_edge(src, dst, weight, RBF_EDGE::SYNCHRONIZER_FW_ONLY, e1, e1,
                                                         &out, {}));
        ASSERT_NE(out, nullptr);
        same.push_back(out->get_id());
    }
    for (const unsigned long id : same)
        ASSERT_EQ(shc.get_constraint_priority(graph.get_edge_ptr(id), RTM_CHAIN::NONE_TYPE),
                  RTM_SHC::SYNCHRONIZER_FW_ONLY_PRIO);
    std::vector<unsigned long> reversed(same.rbegin(), same.rend());
    std::vector<unsigned long> rotated(same.begin() + 9, same.end());
    rotated.insert(rotated.end(), same.begin(), same.begin() + 9);
    for (std::vector<unsigned long> cycle : {same, reversed, rotated}) {
        const unsigned long first = cycle.front();
        // An edge that lifts nothing, ahead of them and in between.
        cycle.insert(cycle.begin(), basic_id);
        cycle.insert(cycle.begin() + 10, basic_id);
        const RTM_SHC::PRIORITY_CANDIDATE best = shc.find_edge_to_fixup(cycle, RTM_CHAIN::NONE_TYPE);
        EXPECT_EQ(best.first, RTM_SHC::SYNCHRONIZER_FW_ONLY_PRIO);
        ASSERT_NE(best.second, nullptr);
        EXPECT_EQ(best.second->get_id(), first);
    }
}

TEST_F(RtmShc, LevelSearchAndItsBounds)
{
    RTM_SHC shc = make();
    const RTM_DUAL_GRAPH& dg = *state().dual_graph();
    ASSERT_GT(dg.get_num_edges(), 0u);
    const RDG_EDGE* edge = nullptr;
    for (unsigned int e = 0; e < dg.get_num_edges() && edge == nullptr; ++e)
        if (dg.get_edge(e).get_src_node_id() != RDG_INVALID_NODE_ID &&
            dg.get_edge(e).get_dst_node_id() != RDG_INVALID_NODE_ID && !dg.get_edge(e).is_self_loop())
            edge = &dg.get_edge(e);
    ASSERT_NE(edge, nullptr);
    // Six levels with the default maximum weight 4 and no register before.
    std::vector<KTL_HASH_SET_LITE<unsigned>> levels;
    shc.find_rdg_nodes_by_level(dg.get_node(edge->get_dst_node_id()), levels, true, 6);
    EXPECT_EQ(levels.size(), 6u);
    EXPECT_TRUE(levels[0].exists(edge->get_dst_node_id()));
    // With 6 registers on the edge nothing is searched.
    EXPECT_EQ(shc.relax_timing_constraints_at_edge(*edge, 0, 6, 0), 0);
    EXPECT_FALSE(debug_logged_containing("Looking for a timing constraint"));
}

// r0 -> a chain of `luts` buffers -> r1 -> r2: every hop of the chain is a
// register-free slot.
std::string l_long_chain_blif(int luts)
{
    std::string text = ".model chain\n.inputs a clk\n.outputs y\n.latch a r0 re clk 0\n";
    std::string previous = "r0";
    for (int i = 0; i < luts; ++i) {
        const std::string next = "c" + std::to_string(i);
        text += ".names " + previous + " " + next + "\n1 1\n";
        previous = next;
    }
    return text + ".latch " + previous + " r1 re clk 0\n.latch r1 r2 re clk 0\n.names r2 y\n1 1\n.end\n";
}

// The dual-graph edge that the register whose name holds `name` starts; -1
// for none.
int l_register_edge(RTM_TEST_FLOW_RUN& run, const char* name)
{
    const TDB_NODE* reg = nullptr;
    for (const TDB_NODE* r : rtm_test_flip_flop_registers(run.session())) {
        std::string text;
        r->get_string_name(run.state().tdb_netlist(), text, 0);
        if (text.find(name) != std::string::npos) reg = r;
    }
    if (reg == nullptr) return -1;
    RNL_NODE_P keeper(reg);
    if (const RTM_NETLIST* rtm = run.state().rnl_netlist()->get_rtm_netlist())
        keeper = RNL_NODE_P(rtm->rtm_node_from_tdb_node(reg));
    return run.state().dual_graph()->find_edge(keeper);
}

class RtmShcLongStretch : public testing::Test, protected RTM_TEST_FLOW_RUN
{
protected:
    RtmShcLongStretch() : RTM_TEST_FLOW_RUN(l_blif().c_str()) {}
    static const std::string& l_blif()
    {
        static const std::string blif = l_long_chain_blif(600);
        return blif;
    }
    RTM_FMAX_INFO m_fmax;
};

// A register-free stretch longer than any fixed depth bound (every routing
// hop has a slot) is searched whole: level 0 holds the stretch, and the
// search goes on past the register at its end.
TEST_F(RtmShcLongStretch, LevelSearchCrossesAStretchOfManySlots)
{
    RTM_SHC shc(flow(), state(), m_fmax, flow().interp());
    const RTM_DUAL_GRAPH& dg = *state().dual_graph();
    const int edge_id = l_register_edge(*this, "r0");
    ASSERT_GE(edge_id, 0);
    const RDG_EDGE& edge = dg.get_edge(static_cast<unsigned int>(edge_id));
    std::vector<KTL_HASH_SET_LITE<unsigned>> levels;
    shc.find_rdg_nodes_by_level(dg.get_node(edge.get_dst_node_id()), levels, true, 3);
    ASSERT_EQ(levels.size(), 3u);
    EXPECT_GT(levels[0].size(), 500u);
    EXPECT_FALSE(levels[1].empty());
    EXPECT_FALSE(levels[2].empty());
}

// r0 feeds x; x reaches m directly and through r1, so m is met at fan-out
// levels 0 and 1 of r0's edge.
const char* const l_two_depths_blif = R"(.model two_depths
.inputs a b clk
.outputs y
.latch a r0 re clk 0
.names r0 b x
11 1
.latch x r1 re clk 0
.names x r1 m
11 1
.latch m r2 re clk 0
.names r2 y
1 1
.end
)";

class RtmShcTwoDepths : public testing::Test, protected RTM_TEST_FLOW_RUN
{
protected:
    RtmShcTwoDepths() : RTM_TEST_FLOW_RUN(l_two_depths_blif) {}
    RTM_FMAX_INFO m_fmax;
};

// One added register on r0's edge raises a setup constraint it spans once,
// although its end is met at two register depths.
TEST_F(RtmShcTwoDepths, ConstraintReachedAtTwoDepthsIsRelaxedOnce)
{
    RTM_SHC shc(flow(), state(), m_fmax, flow().interp());
    const RTM_DUAL_GRAPH& dg = *state().dual_graph();
    RTM_CONSTRAINT_GRAPH& graph = *state().constraint_graph();
    const int edge_id = l_register_edge(*this, "r0");
    ASSERT_GE(edge_id, 0);
    const RDG_EDGE& edge = dg.get_edge(static_cast<unsigned int>(edge_id));
    std::vector<KTL_HASH_SET_LITE<unsigned>> fanout;
    shc.find_rdg_nodes_by_level(dg.get_node(edge.get_dst_node_id()), fanout, true, 2);
    ASSERT_EQ(fanout.size(), 2u);
    unsigned twice = RDG_INVALID_NODE_ID;
    for (const unsigned id : fanout[1])
        if (fanout[0].exists(id) && !(dg.has_host_node() && id == dg.get_host_node_id())) twice = id;
    ASSERT_NE(twice, RDG_INVALID_NODE_ID);
    // Original register count 1, both ends at level 0: weight 0.
    RBF_EDGE* c = nullptr;
    graph.add_setup_constraint_edge(edge.get_src_node_id(), twice, 0, RBF_EDGE::SETUP, edge.get_id(), edge.get_id(),
                                    &c, RTM_SLACK(-50, 1000), 0, {});
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->get_weight(), 0);
    std::vector<std::pair<RBF_EDGE*, int>> before;
    for (uint32_t id = 0; id < graph.get_num_edges(); ++id)
        if (RBF_EDGE* e = graph.get_edge_ptr(id))
            if (e->is_setup()) before.emplace_back(e, e->get_weight());
    const int count = shc.relax_timing_constraints_at_edge(edge, 0, 1, 0);
    EXPECT_EQ(c->get_weight(), 1);
    int raised = 0;
    for (const auto& [e, w] : before) {
        EXPECT_TRUE(e->get_weight() == w || e->get_weight() == w + 1) << e->dump() << " was " << w;
        raised += e->get_weight() != w ? 1 : 0;
    }
    EXPECT_EQ(count, raised);
}

// LUT x's net to r1, routed through a detour of `l_detour_wires` wires, each
// with a register site, in front of the sink's leaf.
constexpr int l_detour_wires = 20000;

const char* const l_detour_blif = R"(.model detour
.inputs a clk
.outputs y
.latch a r0 re clk 0
.names r0 x
0 1
.latch x r1 re clk 0
.names r1 y
1 1
.end
)";

CDB_ATOM_OTERM* l_routed_oterm(const DESIGN& d, const std::string& name)
{
    for (CDB_ATOM_NODE* atom : d.atoms->nodes())
        if (atom->get_string_hpath() == name)
            for (const auto& o : atom->oterms())
                if (d.atoms->get_routing().find_tree(o.get()) != nullptr) return o.get();
    return nullptr;
}

void l_add_detour(DESIGN& d)
{
    CDB_ATOM_OTERM* ot = l_routed_oterm(d, "x");
    ASSERT_NE(ot, nullptr);
    CDB_RE_ROUTE_TREE& tree = d.atoms->get_routing().tree(ot);
    ASSERT_EQ(tree.sink_leaf.size(), 1u);
    const int leaf = (*tree.sink_leaf.begin()).second;
    ASSERT_GT(leaf, 0);
    DEV_DEVICE& dev = *d.device;
    DEV_ROUTE_INFO at;
    ASSERT_TRUE(dev.get_route_info(tree.nodes[static_cast<size_t>(leaf)].gid, at));
    const int dx = at.x + 1 < dev.get_columns() - 1 ? 1 : -1;
    const int n = l_detour_wires;
    const unsigned int first = dev.add_routing_elements(static_cast<size_t>(n));
    std::vector<CDB_RE_ROUTE_TREE::NODE> nodes;
    auto moved = [&](int index) { return index < leaf ? index : index + n; };
    for (int j = 0; j < static_cast<int>(tree.nodes.size()); ++j) {
        int parent = tree.nodes[static_cast<size_t>(j)].parent;
        parent = parent < 0 ? parent : moved(parent);
        if (j == leaf) {
            for (int e = 0; e < n; ++e) {
                const unsigned int gid = first + static_cast<unsigned int>(e);
                dev.set_routing_element(gid, at.x, at.y, DEV_RE_KIND_WIRE, true);
                dev.set_wire_shape(gid, 'H', e % 2 == 0 ? dx : -dx);
                nodes.push_back({gid, parent});
                parent = static_cast<int>(nodes.size()) - 1;
            }
        }
        nodes.push_back({tree.nodes[static_cast<size_t>(j)].gid, parent});
    }
    tree.nodes.assign(nodes.begin(), nodes.end());
    std::vector<std::pair<const CDB_ATOM_ITERM*, int>> leaves;
    for (const auto& l : tree.sink_leaf) leaves.emplace_back(l.first, moved(l.second));
    tree.sink_leaf.assign(leaves);
}

class RtmShcDeepRoute : public testing::Test, protected RTM_TEST_FLOW_RUN
{
protected:
    RtmShcDeepRoute() : RTM_TEST_FLOW_RUN(l_detour_blif, l_add_detour) {}
    RTM_FMAX_INFO m_fmax;
};

// Runs `call` on a thread of a small stack (far less than a recursion over
// the detour would take), joined before it returns.
void l_on_small_stack(const std::function<void()>& call)
{
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 256 * 1024);
    pthread_t thread;
    auto body = [](void* p) -> void* {
        (*static_cast<const std::function<void()>*>(p))();
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attr, body, const_cast<std::function<void()>*>(&call)), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
}

// The slots a signal feeds, down a routing tree thousands of levels deep:
// every wire of the detour once, the last one before the sink a leaf; a
// node met again is an internal error.
TEST_F(RtmShcDeepRoute, SlotsFedByASignalDownADeepRoute)
{
    RTM_SHC shc(flow(), state(), m_fmax, flow().interp());
    CDB_ATOM_OTERM* ot = l_routed_oterm(session().design(), "x");
    ASSERT_NE(ot, nullptr);
    std::vector<int> slots, leaves;
    std::string error;
    l_on_small_stack([&] { error = rtm_internal_error([&] { shc.get_slots_fed_by_oterm(ot, slots, leaves); }); });
    EXPECT_EQ(error, "<no internal error>");
    EXPECT_GE(slots.size(), static_cast<size_t>(l_detour_wires));
    std::vector<int> sorted = slots;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());
    ASSERT_EQ(leaves.size(), 1u);
    EXPECT_EQ(leaves.front(), slots.front());

    RNL_NODE_P start;
    if (const RTM_NETLIST* rtm = state().rtm_netlist())
        start = RNL_NODE_P(rtm->get_rtm_node_from_oterm(ot));
    else
        start = RNL_NODE_P(state().tdb_netlist()->get_tdb_node_from_oterm(ot));
    ASSERT_TRUE(start.is_present());
    // The helper on its own: the same lists, and every node walked left in
    // `visited` (one per slot at least).
    KTL_HASH_SET_LITE<int> walked;
    std::vector<int> direct, direct_leaves;
    l_on_small_stack([&] {
        error = rtm_internal_error([&] { shc.get_slots_fed_by_oterm_helper(start, walked, direct, direct_leaves, ""); });
    });
    EXPECT_EQ(error, "<no internal error>");
    EXPECT_EQ(direct, slots);
    EXPECT_EQ(direct_leaves, leaves);
    EXPECT_TRUE(walked.exists(start.get_id()));
    EXPECT_GE(walked.size(), slots.size());
    // A node already in `visited` is an error wherever the walk meets it:
    // at the start or further down (the lowest other id walked).
    int other = start.get_id();
    for (const int id : walked)
        if (id != start.get_id() && (other == start.get_id() || id < other)) other = id;
    ASSERT_NE(other, start.get_id());
    for (const int met : {start.get_id(), other}) {
        KTL_HASH_SET_LITE<int> visited;
        visited.insert(met);
        std::vector<int> again, again_leaves;
        l_on_small_stack([&] {
            error = rtm_internal_error(
                [&] { shc.get_slots_fed_by_oterm_helper(start, visited, again, again_leaves, ""); });
        });
        EXPECT_EQ(error, "!visited.exists(id)") << met;
    }
}

// The first edge of kind `type` of the graph, null for none.
RBF_EDGE* l_first_of_kind(const RTM_CONSTRAINT_GRAPH& graph, int type)
{
    for (uint32_t id = 0; id < graph.get_num_edges(); ++id)
        if (RBF_EDGE* e = graph.get_edge_ptr(id))
            if (e->get_int_type() == type) return e;
    return nullptr;
}

TEST_F(RtmShc, BasicConstraintsBetweenTwoNodesRiseToTheEdgesRegisterCount)
{
    RTM_SHC shc = make();
    RTM_DUAL_GRAPH& dg = *state().dual_graph();
    RTM_CONSTRAINT_GRAPH& graph = *state().constraint_graph();
    // An edge whose ends have a basic constraint between them.
    RDG_EDGE* edge = nullptr;
    for (unsigned int e = 0; e < dg.get_num_edges() && edge == nullptr; ++e) {
        RDG_EDGE& candidate = dg.get_edge(e);
        if (candidate.get_src_node_id() == RDG_INVALID_NODE_ID || candidate.is_self_loop()) continue;
        for (auto it = graph.begin_src_edges(candidate.get_src_node_id());
             it != graph.end_src_edges(candidate.get_src_node_id()); ++it)
            if ((*it)->get_type() == RBF_EDGE::BASIC && (*it)->get_dst_node_id() == candidate.get_dst_node_id())
                edge = &candidate;
    }
    ASSERT_NE(edge, nullptr);
    const unsigned int s = edge->get_src_node_id();
    const unsigned int d = edge->get_dst_node_id();
    // The smallest count over the parallel edges (all lags 0 here).
    int expected = INT_MAX;
    const RDG_NODE& src = dg.get_node(s);
    for (unsigned int k = src.out_begin(); k < src.out_end(); ++k) {
        const RDG_EDGE& p = dg.get_edge(dg.get_combined_edge_from_offset(k));
        if (p.get_dst_node_id() == d) expected = std::min(expected, p.get_reg_count() - p.get_reg_min());
    }
    std::vector<RBF_EDGE*> basics;
    for (auto it = graph.begin_src_edges(s); it != graph.end_src_edges(s); ++it)
        if ((*it)->get_type() == RBF_EDGE::BASIC && (*it)->get_dst_node_id() == d) basics.push_back(*it);
    for (RBF_EDGE* b : basics) b->set_weight(expected - 2);
    EXPECT_EQ(shc.relax_basic_constraints_at_edge(*edge), static_cast<int>(basics.size()));
    for (const RBF_EDGE* b : basics) EXPECT_EQ(b->get_weight(), expected);
    // Weights at or above the count stay.
    basics.front()->set_weight(expected + 1);
    EXPECT_EQ(shc.relax_basic_constraints_at_edge(*edge), static_cast<int>(basics.size()) - 1);
    EXPECT_EQ(basics.front()->get_weight(), expected + 1);
    EXPECT_TRUE(shc.lp_warnings().empty());
}

TEST_F(RtmShc, VariableLatencyLimitIsFixableAndGrowsByOneRegister)
{
    RTM_SHC shc = make();
    RBF_EDGE* vlat = l_first_of_kind(*state().constraint_graph(), RBF_EDGE::VLAT_LIMIT);
    ASSERT_NE(vlat, nullptr);
    int direction = -1;
    unsigned int node = 0;
    shc.find_node_and_vlat_dir(vlat, direction, node);
    EXPECT_EQ(direction, vlat->get_src_node_id() == state().dual_graph()->get_host_node_id() ? 0 : 1);
    RTM_VLAT_INFO_NODE* info = state().vlat_info()->get_rtm_vlat_info_node(node);
    const VLAT_DIRECTION dir = static_cast<VLAT_DIRECTION>(direction);
    const int before = info->get_node_limit(dir);
    // A limit at its maximum cannot grow; with no maximum at all it can.
    ASSERT_EQ(info->get_node_limit_max(dir), before);
    EXPECT_EQ(shc.get_constraint_priority(vlat, RTM_CHAIN::NONE_TYPE), RTM_SHC::NONE);
    for (int t = 0; t < MAX_VLAT; ++t) info->get_info(static_cast<VLAT_TYPE>(t)).m_limit_max[direction] = -1;
    EXPECT_EQ(shc.get_constraint_priority(vlat, RTM_CHAIN::NONE_TYPE), RTM_SHC::VLAT_LIMIT);
    shc.fixup_vlat_constraints(vlat);
    EXPECT_EQ(info->get_node_limit(dir), before + 1);
    // Other kinds are refused by the fixups.
    RBF_EDGE* basic = l_first_of_kind(*state().constraint_graph(), RBF_EDGE::BASIC);
    ASSERT_NE(basic, nullptr);
    EXPECT_EQ(rtm_internal_error([&] { shc.fixup_vlat_constraints(basic); }),
              "fixup_edge->get_type() == RBF_EDGE::VLAT_LIMIT");
    EXPECT_EQ(rtm_internal_error([&] { shc.fixup_dt_constraints(basic); }),
              "fixup_edge->get_type() == RBF_EDGE::DONT_TOUCH");
    EXPECT_EQ(rtm_internal_error([&] { shc.fixup_short_path_capacity(RTM_CHAIN::LACK_REG_TYPE, {}); }),
              "nc_type == RTM_CHAIN::SHORT_LONG_TYPE");
    EXPECT_EQ(shc.get_constraint_priority(basic, RTM_CHAIN::NONE_TYPE), RTM_SHC::NONE);
}

// The records a !touch edge's priority reads: its node's and those of the
// slots on the node's dual-graph edges.
std::vector<RTM_DONT_TOUCH*> l_records_of(RTM_FLOW_STATE& fs, const RBF_EDGE& edge)
{
    RTM_DONT_TOUCH_MGR& dtm = *fs.dont_touch_mgr();
    const RTM_DUAL_GRAPH& dg = *fs.dual_graph();
    const unsigned int node =
        edge.get_src_node_id() != dg.get_host_node_id() ? edge.get_src_node_id() : edge.get_dst_node_id();
    std::vector<RTM_DONT_TOUCH*> records;
    if (RTM_DONT_TOUCH* dt = dtm.get_dont_touch(node)) records.push_back(dt);
    const RDG_NODE& n = dg.get_node(node);
    const auto add = [&](unsigned int begin, unsigned int end) {
        for (unsigned int k = begin; k < end; ++k) {
            const int slot = dg.get_edge(dg.get_combined_edge_from_offset(k)).get_drix_slot_id();
            RTM_DONT_TOUCH* dt = dtm.get_dont_touch(slot);
            if (dt != nullptr && std::find(records.begin(), records.end(), dt) == records.end()) records.push_back(dt);
        }
    };
    add(n.in_begin(), n.in_end());
    add(n.out_begin(), n.out_end());
    return records;
}

// The two clock domains with asynchronous clears on p1, q1 and q2: their
// don't-touch records give !touch edges.
class RtmShcDontTouch : public testing::Test, protected RTM_TEST_FLOW_RUN
{
protected:
    RtmShcDontTouch()
        : RTM_TEST_FLOW_RUN(s_rtm_test_two_clocks_blif, [](DESIGN& d) {
              EXPECT_TRUE(rtm_test_add_asynch_clear(*d.atoms, "p1", "a"));
              EXPECT_TRUE(rtm_test_add_asynch_clear(*d.atoms, "q1", "b"));
              EXPECT_TRUE(rtm_test_add_asynch_clear(*d.atoms, "q2", "b"));
          })
    {}
    RTM_SHC make() { return RTM_SHC(flow(), state(), m_fmax, flow().interp()); }
    RTM_FMAX_INFO m_fmax;
};

// A !touch edge's priority by the reasons on its node, with the reasons held
// by one record and the others cleared.
TEST_F(RtmShcDontTouch, DontTouchPrioritiesFollowTheirReasons)
{
    RBF_EDGE* edge = l_first_of_kind(*state().constraint_graph(), RBF_EDGE::DONT_TOUCH);
    ASSERT_NE(edge, nullptr);
    const std::vector<RTM_DONT_TOUCH*> records = l_records_of(state(), *edge);
    ASSERT_FALSE(records.empty());
    const auto bits = [](std::initializer_list<int> reasons) {
        uint64_t b = 0;
        for (int r : reasons) b |= uint64_t{1} << r;
        return b;
    };
    const struct
    {
        uint64_t reasons;
        bool all_rams_and_dsps, dual_clock_rams;
        uint64_t unremovable;
        int priority;
    } cases[] = {
        {bits({41}), true, false, 0, RTM_SHC::DONT_TOUCH_ACLEAR},
        {bits({1, 41}), true, false, 0, RTM_SHC::DONT_TOUCH_USER},
        {bits({2}), true, false, 0, RTM_SHC::DONT_TOUCH_USER},
        {bits({20, 54}), true, false, 0, RTM_SHC::DONT_TOUCH_BURIED_SKYHOPABLE},
        {bits({54}), true, false, 0, RTM_SHC::DONT_TOUCH_NON_SLOT_SKYHOPABLE},
        {bits({54}), false, false, 0, RTM_SHC::NONE},
        {bits({19}), true, false, 0, RTM_SHC::NONE},
        {bits({19}), true, true, 0, RTM_SHC::DONT_TOUCH_BURIED_DUAL_CLOCK_RAM},
        {bits({3}), true, false, 0, RTM_SHC::NONE},
        {bits({41, 3}), true, false, 0, RTM_SHC::NONE},
        {bits({41}), true, false, bits({41}), RTM_SHC::NONE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.reasons << " unremovable " << c.unremovable << std::dec
                                        << " rams/dsps " << c.all_rams_and_dsps << " dual-clock " << c.dual_clock_rams);
        SCOPED_OPTION<RTM_CFG_BOOL> rams(RTM_CFG::RTM_ENABLE_SH_OF_ALL_RAMS_AND_DSPS, c.all_rams_and_dsps);
        SCOPED_OPTION<RTM_CFG_BOOL> dual(RTM_CFG::RTM_ENABLE_SH_OF_DUAL_CLOCK_RAMS, c.dual_clock_rams);
        for (RTM_DONT_TOUCH* dt : records) {
            dt->m_types.reset();
            dt->m_relaxed_types = dt->m_user_ignored_types = dt->m_user_preserved_types = 0;
        }
        records.front()->m_types = CUT_DEV_DRIX_DONT_TOUCH_REASONS(c.reasons);
        records.front()->m_user_preserved_types = c.unremovable;
        RTM_SHC shc = make();
        EXPECT_EQ(shc.get_constraint_priority(edge, RTM_CHAIN::NONE_TYPE), c.priority);
    }
    for (RTM_DONT_TOUCH* dt : records) dt->m_types.reset();
    RTM_SHC shc = make();
    EXPECT_EQ(rtm_internal_error([&] { shc.get_constraint_priority(edge, RTM_CHAIN::NONE_TYPE); }),
              "No dont touch reasons for rbf edge " + std::to_string(edge->get_debug_id()));
}

// Lifting a reason at one edge lifts it on every record of the design that
// holds it, except where the user preserved it; the edge's weight follows.
TEST_F(RtmShcDontTouch, LiftedDontTouchReasonsHoldOnEveryRecordButPreservedOnes)
{
    RBF_EDGE* edge = l_first_of_kind(*state().constraint_graph(), RBF_EDGE::DONT_TOUCH);
    ASSERT_NE(edge, nullptr);
    const std::vector<RTM_DONT_TOUCH*> records = l_records_of(state(), *edge);
    ASSERT_FALSE(records.empty());
    for (RTM_DONT_TOUCH* dt : records) {
        dt->m_types = CUT_DEV_DRIX_DONT_TOUCH_REASONS(0);
        dt->m_relaxed_types = dt->m_user_ignored_types = dt->m_user_preserved_types = 0;
    }
    const uint64_t aclear = uint64_t{1} << 41;
    records.front()->m_types = CUT_DEV_DRIX_DONT_TOUCH_REASONS(aclear);
    // A record elsewhere in the design with the same reason, preserved by the
    // user, and one not preserved.
    RTM_DONT_TOUCH_MGR& dtm = *state().dont_touch_mgr();
    const RTM_DUAL_GRAPH& dg = *state().dual_graph();
    std::vector<RTM_DONT_TOUCH*> others;
    for (unsigned int e = 0; e < dg.get_num_edges() && others.size() < 2; ++e)
        if (RTM_DONT_TOUCH* dt = dtm.get_dont_touch(dg.get_edge(e).get_drix_slot_id()))
            if (std::find(records.begin(), records.end(), dt) == records.end() &&
                std::find(others.begin(), others.end(), dt) == others.end())
                others.push_back(dt);
    ASSERT_EQ(others.size(), 2u);
    for (RTM_DONT_TOUCH* dt : others) dt->m_types.set(RTM_DONT_TOUCH::DT_ASYNCH_CLEAR);
    others.front()->m_user_preserved_types |= aclear;
    // A record the graph does not reach keeps the reason: a slot without an
    // edge.
    const int stray_slot = static_cast<int>(dg.get_drix_slot_id_to_rdg_edge_size()) + 5;
    RTM_DONT_TOUCH stray(RTM_DONT_TOUCH::DT_ASYNCH_CLEAR, stray_slot);
    dtm.add_dont_touch(stray);
    RTM_SHC shc = make();
    ASSERT_EQ(shc.get_constraint_priority(edge, RTM_CHAIN::NONE_TYPE), RTM_SHC::DONT_TOUCH_ACLEAR);
    shc.fixup_dt_constraints(edge);
    EXPECT_EQ(records.front()->m_relaxed_types & aclear, aclear);
    EXPECT_FALSE(records.front()->is_effective());
    EXPECT_EQ(others.front()->m_relaxed_types & aclear, 0u);
    EXPECT_EQ(others.back()->m_relaxed_types & aclear, aclear);
    EXPECT_EQ(dtm.get_dont_touch(stray_slot)->m_relaxed_types, 0u);
    // The lifted edge no longer binds.
    EXPECT_TRUE(edge->has_relaxed_weight());
}

// A signal counts as broadcast from RTM_BROADCAST_SIGNAL_FANOUT_MINIMUM
// fan-outs on; only arch and s_hold constraints can be caused by one, and an
// arch constraint on an empty slot is traced back without ending the run.
TEST_F(RtmShc, BroadcastSignalsAndTheConstraintsTheyCause)
{
    RTM_SHC shc = make();
    const CDB_ATOM_OTERM* pin = nullptr;
    const CDB_ATOM_NETLIST& atoms = *session().design().atoms;
    for (int id = 0; id < atoms.num_atoms() && pin == nullptr; ++id)
        if (const CDB_ATOM_NODE* atom = atoms.get_atom(id))
            if (atom->is_io_ibuf() && atom->get_string_hpath() == "a")
                for (const auto& o : atom->oterms()) pin = o.get();
    ASSERT_NE(pin, nullptr);
    size_t fanout = 0;
    while (pin->has_fanout_greater_than(fanout)) ++fanout;
    ASSERT_GE(fanout, 1u);
    for (const int minimum : {static_cast<int>(fanout), static_cast<int>(fanout) + 1}) {
        SCOPED_OPTION<RTM_CFG_INT> option(RTM_CFG::RTM_BROADCAST_SIGNAL_FANOUT_MINIMUM, minimum);
        EXPECT_EQ(shc.is_high_fanout_oterm(pin), minimum == static_cast<int>(fanout)) << minimum;
    }
    EXPECT_EQ(rtm_internal_error([&] { shc.is_high_fanout_oterm(nullptr); }), "oterm");

    SCOPED_OPTION<RTM_CFG_BOOL> broadcast(RTM_CFG::RTM_ENABLE_SH_OF_BROADCAST_SIGNALS, true);
    const RTM_CONSTRAINT_GRAPH& graph = *state().constraint_graph();
    RBF_EDGE* basic = l_first_of_kind(graph, RBF_EDGE::BASIC);
    ASSERT_NE(basic, nullptr);
    EXPECT_FALSE(shc.is_sp_constraint_caused_by_broadcast(basic));
    // Arch constraints on empty routing slots: traced back to their drivers.
    const RTM_DUAL_GRAPH& dg = *state().dual_graph();
    const RTM_DRIX_SLOT_MGR& mgr = *state().drix_slot_mgr();
    int traced = 0;
    for (uint32_t id = 0; id < graph.get_num_edges(); ++id) {
        RBF_EDGE* e = graph.get_edge_ptr(id);
        if (e == nullptr || e->get_type() != RBF_EDGE::ARCHITECTURAL || !dg.is_valid_edge_id(e->get_edge1())) continue;
        const RDG_EDGE& first = dg.get_edge(e->get_edge1());
        const RTM_DRIX_SLOT slot = mgr.get_slot_from_slot_id(first.get_drix_slot_id());
        if (first.get_reg_count() <= 0 && !slot.is_original_ff_register()) ++traced;
        EXPECT_EQ(rtm_internal_error([&] { EXPECT_FALSE(shc.is_sp_constraint_caused_by_broadcast(e)); }),
                  "<no internal error>");
        EXPECT_EQ(shc.get_constraint_priority(e, RTM_CHAIN::NONE_TYPE), RTM_SHC::NONE);
    }
    EXPECT_GT(traced, 0);
}

// A register pipeline of 42 stages in windows of 10 whose LUTs also read
// four registers b0..b3 loaded from x: four signals of fan-out 42. At this
// size the constraint graph's last, partly used page of records holds
// constraints the broadcast fixup switches off.
const char* l_broadcast_blif()
{
    static const std::string text = [] {
        const int stages = 42;
        std::string out = ".model broadcast\n.inputs clk x\n.outputs y\n";
        for (int i = 0; i < stages; ++i)
            out += ".latch c" + std::to_string((i + stages - 1) % stages) + "_3 r" + std::to_string(i) + " re clk 0\n";
        for (int k = 0; k < 4; ++k) out += ".latch x b" + std::to_string(k) + " re clk 0\n";
        for (int i = 0; i < stages; ++i) {
            const std::string other = i % 10 == 0 ? std::string("x") : "c" + std::to_string(i - 1) + "_1";
            for (int k = 0; k < 4; ++k) {
                const std::string in =
                    k == 0 ? "r" + std::to_string(i) : "c" + std::to_string(i) + "_" + std::to_string(k - 1);
                out += ".names " + in + " " + other + " b" + std::to_string(k) + " c" + std::to_string(i) + "_" +
                       std::to_string(k) + "\n" + (k == 0 ? "11" : "10") + "1 1\n";
            }
        }
        return out + ".names c" + std::to_string(stages - 1) + "_3 y\n1 1\n.end\n";
    }();
    return text.c_str();
}

// A static hold margin at which the pipeline's short paths fail, so that it
// has static hold constraints.
void l_hold_margin(DESIGN_SESSION&) { cfg_set_value("RTM_STATIC_HOLD_TH_MARGIN", "150"); }

class RtmShcBroadcast : public testing::Test, protected RTM_TEST_FLOW_RUN
{
protected:
    RtmShcBroadcast() : RTM_TEST_FLOW_RUN(l_broadcast_blif(), BLIF_IMPORT_OPTIONS(), l_hold_margin) {}
    RTM_FMAX_INFO m_fmax;
};

// Relaxing each broadcast signal in turn switches off exactly the arch
// constraints on its leaf slots (their parallel dual-graph edges opened to
// capacity 127) and the s_hold constraints with an end on any of its slots,
// as a lookup of every record by id in the two slot sets finds them; no
// other kind or capacity changes.
TEST_F(RtmShcBroadcast, RelaxingASignalSwitchesOffTheConstraintsOnItsSlots)
{
    SCOPED_OPTION<RTM_CFG_BOOL> broadcast(RTM_CFG::RTM_ENABLE_SH_OF_BROADCAST_SIGNALS, true);
    SCOPED_OPTION<RTM_CFG_INT> minimum(RTM_CFG::RTM_BROADCAST_SIGNAL_FANOUT_MINIMUM, 20);
    RTM_SHC shc(flow(), state(), m_fmax, flow().interp());
    RTM_CONSTRAINT_GRAPH& graph = *state().constraint_graph();
    RTM_DUAL_GRAPH& dg = *state().dual_graph();
    // More than one page of the store, the last one partly used.
    ASSERT_GT(graph.get_num_edges(), 2u * RTM_CONSTRAINT_GRAPH::EDGE_STORE::CHUNK_SIZE);
    int arch_off = 0, hold_off = 0, signals = 0;
    for (;;) {
        RBF_EDGE* cause = nullptr;
        CDB_ATOM_OTERM* oterm = nullptr;
        for (uint32_t id = 0; id < graph.get_num_edges() && cause == nullptr; ++id) {
            RBF_EDGE* e = graph.get_edge_ptr(id);
            if (e == nullptr || (e->get_type() != RBF_EDGE::ARCHITECTURAL && e->get_type() != RBF_EDGE::STATIC_HOLD))
                continue;
            oterm = shc.get_broadcast_oterm_from_sp_constraint(e);
            if (oterm != nullptr && !graph.broadcast_signal_is_relaxed(oterm)) cause = e;
        }
        if (cause == nullptr) break;
        ++signals;
        std::vector<int> slots, leaves;
        shc.get_slots_fed_by_oterm(oterm, slots, leaves);
        const KTL_HASH_SET_LITE<int> slot_set(slots.begin(), slots.end());
        const KTL_HASH_SET_LITE<int> leaf_set(leaves.begin(), leaves.end());
        auto slot_of = [&](uint32_t rdg_edge) {
            return dg.is_valid_edge_id(rdg_edge) ? dg.get_edge(rdg_edge).get_drix_slot_id() : INT_MIN;
        };
        std::vector<int> kinds(graph.get_num_edges(), -1);
        std::vector<int> capacities(dg.get_num_edges());
        for (unsigned int e = 0; e < dg.get_num_edges(); ++e) capacities[e] = dg.get_edge(e).get_reg_capacity();
        for (uint32_t id = 0; id < graph.get_num_edges(); ++id) {
            const RBF_EDGE* e = graph.get_edge_ptr(id);
            if (e == nullptr) continue;
            kinds[id] = e->get_int_type();
            const int s1 = slot_of(e->get_edge1()), s2 = slot_of(e->get_edge2());
            if (e->get_type() == RBF_EDGE::ARCHITECTURAL && s1 != INT_MIN && leaf_set.exists(s1)) {
                kinds[id] = RBF_EDGE::DISABLED;
                ++arch_off;
                const RDG_EDGE& first = dg.get_edge(e->get_edge1());
                const RDG_NODE& src = dg.get_node(first.get_src_node_id());
                for (unsigned int k = src.out_begin(); k < src.out_end(); ++k) {
                    const unsigned int p = dg.get_combined_edge_from_offset(k);
                    if (dg.get_edge(p).get_dst_node_id() == first.get_dst_node_id()) capacities[p] = 127;
                }
            } else if (e->get_type() == RBF_EDGE::STATIC_HOLD &&
                       ((s1 != INT_MIN && slot_set.exists(s1)) || (s2 != INT_MIN && slot_set.exists(s2)))) {
                kinds[id] = RBF_EDGE::DISABLED;
                ++hold_off;
            }
        }
        shc.fixup_broadcast_signal(cause);
        EXPECT_TRUE(graph.broadcast_signal_is_relaxed(oterm));
        for (uint32_t id = 0; id < graph.get_num_edges(); ++id) {
            const RBF_EDGE* e = graph.get_edge_ptr(id);
            EXPECT_EQ(e == nullptr ? -1 : e->get_int_type(), kinds[id]) << "signal " << signals << " edge " << id;
        }
        for (unsigned int e = 0; e < dg.get_num_edges(); ++e)
            EXPECT_EQ(dg.get_edge(e).get_reg_capacity(), capacities[e]) << "signal " << signals << " rdg edge " << e;
    }
    EXPECT_GE(signals, 2);
    EXPECT_GT(arch_off, 0);
    EXPECT_GT(hold_off, 0);
}

}  // namespace
