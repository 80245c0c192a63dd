// The skip rules: edge rules in both netlists and every mode, the
// compare-mode cross-check, components and useless nodes, the
// not-in-dual-graph test with its cache, and the skip dump.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "host/cdb/cdb_atom.h"
#include "host/dev/dev_device.h"
#include "host/msg/msg.h"
#include "host/put/put.h"
#include "host/tdb/tdb_netlist.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_prl_grain.h"
#include "rtm/delay/rtm_corner_mgr.h"
#include "rtm/netlist/rtm_drix_slot.h"
#include "rtm/dual_graph/rtm_dual_graph.h"
#include "rtm/delay/rtm_mc_micro_delays.h"
#include "rtm/netlist/rtm_netlist.h"
#include "rtm/netlist/rtm_node_capacity.h"
#include "rtm/resolution/rtm_resolution.h"
#include "rtm/netlist/rtm_rnl_netlist.h"
#include "rtm/dual_graph/rtm_skip.h"
#include "rtm/hold/rtm_variable_latency.h"
#include "tests/support/rtm_test_graphs.h"
#include "tests/support/rtm_test_support.h"

namespace {
constexpr auto CLK = TDB_EDGE_FANIN_TYPE_CLOCK;
constexpr auto SYN = TDB_EDGE_FANIN_TYPE_SYNCH;
constexpr auto ASY = TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB;
constexpr auto COMB = TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB;

bool l_has_line_starting(const std::string& prefix)
{
    for (const std::string& l : rtm_channel_lines())
        if (l.compare(0, prefix.size(), prefix) == 0) return true;
    return false;
}

// A hand-built host netlist and, on demand, views over it (host or
// retiming netlist), each with its slot manager, skip object,
// variable-latency analysis and dual graph.
class RtmSkip : public ::testing::Test, protected RTM_TEST_HOST_NETLIST
{
protected:
    struct VIEW
    {
        RNL_NETLIST view;
        std::unique_ptr<RTM_DRIX_SLOT_MGR> mgr;
        std::unique_ptr<RTM_SKIP> skip;
        std::unique_ptr<RTM_VARIABLE_LATENCY> vlat;
        std::unique_ptr<RTM_DUAL_GRAPH> graph;
        const RTM_NETLIST* rtm = nullptr;

        // The view's node and edge for a host node and edge.
        RNL_NODE_P node(const TDB_NODE* n) const
        {
            return rtm == nullptr ? RNL_NODE_P(n)
                                  : RNL_NODE_P(static_cast<const RTM_NODE*>(rtm->rtm_node_from_tdb_node(n)));
        }
        RNL_EDGE_P edge(const TDB_EDGE* e) const
        {
            return rtm == nullptr ? RNL_EDGE_P(e)
                                  : RNL_EDGE_P(static_cast<const RTM_EDGE*>(rtm->rtm_edge_from_tdb_edge(e)));
        }
        int slot_of(const TDB_NODE* keeper) const { return mgr->get_id_from_keeper_site(node(keeper)); }
        // A slot edge for the keeper (count 0, capacity 1).
        unsigned int slot_edge(const TDB_NODE* keeper) const
        {
            return graph->create_edge(rtm_test_slot_params(slot_of(keeper)));
        }
    };

    RtmSkip()
    {
        m_timed_edges = true;
        m_cap = std::make_unique<RTM_NODE_CAPACITY_TORVEX10>(nullptr, nullptr);
    }

    // Timed unless asked otherwise: a fresh host edge has no timing.
    TDB_EDGE* edge(TDB_NODE* s, TDB_NODE* d, TDB_EDGE_FANIN_TYPE t = COMB, bool timed = true, unsigned int flags = 0)
    {
        TDB_EDGE* e = m_tdb.create_edge_internal(s, d, t);
        if (timed) e->set_wc_slack(0);
        e->add_flags(flags);
        return e;
    }
    // A view over the netlist as it is now. The retiming view mirrors the
    // host netlist once; later host edits are not seen by it.
    VIEW& make_view(bool rtm, bool racad = false, bool depop = false, bool initialize = true,
                    const RTM_NODE_CAPACITY* cap = nullptr)
    {
        auto v = std::make_unique<VIEW>();
        if (rtm) {
            if (m_rtm == nullptr) {
                m_cm = std::make_unique<RTM_CORNER_MGR>(nullptr, true, nullptr);
                MC_MICRO_DELAYS::s_num_corners = m_cm->get_num_corners();
                m_rtm = std::make_unique<RTM_NETLIST>(m_cm.get(), nullptr);
                m_rtm->initialize(&m_tdb);
                // Routing elements are expanded in both netlists.
                for (int id = 0; id < m_tdb.get_node_count(); ++id) {
                    const TDB_NODE* n = m_tdb.get_node(id);
                    if (n != nullptr && m_tdb.get_re_gid_for_node(n) != DEV_ILLEGAL_GLOBAL_ID)
                        m_rtm->register_tdb_node_with_re_gid(n, m_tdb.get_re_gid_for_node(n));
                }
                m_rtm->set_res_expanded(true);
            }
            v->rtm = m_rtm.get();
        }
        v->view = RNL_NETLIST(&m_tdb, v->rtm);
        v->mgr = std::make_unique<RTM_DRIX_SLOT_MGR>(&v->view, false, const_cast<RTM_NETLIST*>(v->rtm), nullptr,
                                                     nullptr, nullptr);
        v->mgr->initialize_rtm_drix_slot_info(&m_tdb, cap == nullptr ? *m_cap : *cap, &m_atoms);
        v->skip = std::make_unique<RTM_SKIP>(nullptr, *v->mgr, racad, depop);
        v->vlat = std::make_unique<RTM_VARIABLE_LATENCY>(*v->skip, *v->mgr, nullptr);
        // The cases fill the cuts by hand.
        rtm_test_clear_vlat_cuts(*v->vlat);
        v->graph = std::make_unique<RTM_DUAL_GRAPH>(*v->mgr);
        v->graph->create_host_node();
        if (initialize) v->skip->initialize_with_netlist(v->vlat.get());
        m_views.push_back(std::move(v));
        return *m_views.back();
    }
    // One region holding every keeper's slot edge both ways, so that no
    // keeper is outside the dual graph.
    void attach_closed_graph(VIEW& v)
    {
        std::vector<unsigned int> all;
        for (int id = 0; id < m_tdb.get_node_count(); ++id) {
            const TDB_NODE* n = m_tdb.get_node(id);
            if (n != nullptr && v.mgr->is_node_keeper_site(v.node(n)) && v.graph->find_edge(v.slot_of(n)) == -1)
                all.push_back(v.slot_edge(n));
        }
        v.graph->create_node(all, all);
        v.skip->set_rtm_dual_graph(v.graph.get());
    }

    std::unique_ptr<RTM_NODE_CAPACITY_TORVEX10> m_cap;
    std::unique_ptr<RTM_CORNER_MGR> m_cm;
    std::unique_ptr<RTM_NETLIST> m_rtm;
    std::vector<std::unique_ptr<VIEW>> m_views;
};

// ---------------------------------------------------------------------------
// Edge rules
// ---------------------------------------------------------------------------

// Every edge kind the rules tell apart, judged by the dual-graph test and
// the traversal test in six settings, in both netlists. Dual-graph results:
// '0' kept, '1' skipped, 'v' skipped with is_variable_latency, 'd' skipped
// with is_deadend.
TEST_F(RtmSkip, EdgeRulesInEveryModeAndBothNetlists)
{
    const FF r = ff("r");
    TDB_NODE* rt = node("rt", TDB_NODE_FLAG_REG);
    TDB_NODE* out_pin = pin("out", false);
    std::vector<TDB_NODE*> c;
    for (int i = 0; i < 14; ++i) c.push_back(node("c" + std::to_string(i)));
    // A RAM-like atom whose clock input drives one of its own registers as
    // data.
    CDB_ATOM_NODE* ram = m_atoms.create_atom(CDB_ATOM_KIND_RAM, "ram");
    TDB_NODE* ram_clk = cell_node(ram, "clk", 0);
    m_tdb.set_node_iterm(ram_clk, m_atoms.add_iterm(ram, DB_IPORT_CLK, 0, "clk"));
    TDB_NODE* ram_reg = cell_node(ram, "reg", TDB_NODE_FLAG_REG);

    struct CASE
    {
        const char* name;
        const TDB_EDGE* edge;
        const char* dual_graph;  // modes: default, racad, depop, racad + racad cuts, cuts off, clk-as-data in skip
        const char* traversal;
    };
    const CASE cases[] = {
        {"plain", edge(c[0], c[1]), "000000", "000000"},
        {"cut", edge(c[0], c[2], COMB, true, TDB_EDGE_FLAG_CUT), "111111", "111111"},
        {"scc", edge(c[0], c[3], COMB, true, TDB_EDGE_FLAG_SCC), "111111", "111111"},
        {"clock into register", edge(c[4], r.reg, CLK), "000000", "111111"},
        {"asynchronous into register", edge(c[5], r.reg, ASY), "000000", "111111"},
        {"synchronous into register", edge(c[6], r.reg, SYN), "000000", "000000"},
        {"no timing", edge(c[0], c[7], COMB, false), "0vv0v0", "011110"},
        {"no timing, register into timing node", edge(rt, out_pin, COMB, false), "000000", "000000"},
        {"no timing into an input cut", edge(c[8], c[9], COMB, false), "vvvvvv", "011110"},
        {"dead end", edge(c[0], c[10], COMB), "d00d0d", "000000"},
        {"clock as data", edge(ram_clk, ram_reg, SYN), "111111", "010101"},
    };
    const TDB_EDGE* dead_end = cases[9].edge;

    struct MODE
    {
        bool racad, depop, racad_cuts, cuts, clk_in_skip;
    };
    const MODE modes[] = {{false, false, false, true, false},  {true, false, false, true, false},
                          {false, true, false, true, false},   {true, false, true, true, false},
                          {false, false, false, false, false}, {false, false, false, true, true}};
    for (bool rtm : {false, true}) {
        for (size_t m = 0; m < 6; ++m) {
            const MODE& mode = modes[m];
            SCOPED_OPTION racad_cuts(RTM_CFG::RTM_VARIABLE_LATENCY_EXTENDED_CUT_TRANSFERS_RACAD, mode.racad_cuts);
            SCOPED_OPTION cuts(RTM_CFG::RTM_VARIABLE_LATENCY_EXTENDED_CUT_TRANSFERS, mode.cuts);
            SCOPED_OPTION clk(RTM_CFG::RTM_SKIP_CLK_AS_DATA_IN_NON_FF_IN_SKIP, mode.clk_in_skip);
            VIEW& v = make_view(rtm, mode.racad, mode.depop);
            v.vlat->m_input_extended_cut_nodes.insert(v.node(c[9]).get_id());
            v.vlat->m_extended_cut_edges.insert(v.edge(dead_end).get_id());
            attach_closed_graph(v);
            for (const CASE& k : cases) {
                const RNL_EDGE_P e = v.edge(k.edge);
                ASSERT_TRUE(e.is_present());
                bool vl = false, de = false;
                const bool dg = v.skip->should_skip_edge_for_dual_graph_building(e, &vl, &de);
                ASSERT_FALSE(vl && de);
                const char got = !dg ? '0' : vl ? 'v' : de ? 'd' : '1';
                EXPECT_EQ(got, k.dual_graph[m]) << k.name << " dual graph, mode " << m << (rtm ? " rtm" : " tdb");
                EXPECT_TRUE(dg || (!vl && !de)) << k.name;
                EXPECT_EQ(v.skip->should_skip_edge_for_traversal(e), k.traversal[m] == '1')
                    << k.name << " traversal, mode " << m << (rtm ? " rtm" : " tdb");
                EXPECT_EQ(v.skip->should_skip_edge_for_traversal<RNL_EDGE_P>(e), k.traversal[m] == '1') << k.name;
            }
        }
    }
}

TEST_F(RtmSkip, ClassifiersOutputsAndVerboseLines)
{
    const FF r = ff("r");
    TDB_NODE* a = node("a");
    TDB_NODE* b = node("b");
    TDB_EDGE* both = edge(a, b, COMB, false);
    TDB_EDGE* clock_in = edge(a, r.reg, CLK);
    TDB_EDGE* scc = edge(b, a, COMB, true, TDB_EDGE_FLAG_SCC);
    VIEW& v = make_view(false);
    v.vlat->m_output_extended_cut_nodes.insert(a->get_id());
    v.vlat->m_input_extended_cut_nodes.insert(b->get_id());

    EXPECT_TRUE((RTM_SKIP::is_non_retimable_edge<const TDB_EDGE*, TDB_NETLIST>(clock_in, &m_tdb)));
    EXPECT_TRUE((RTM_SKIP::is_non_retimable_edge<const TDB_EDGE*, TDB_NETLIST>(scc, &m_tdb)));
    EXPECT_FALSE((RTM_SKIP::is_non_retimable_edge<const TDB_EDGE*, TDB_NETLIST>(both, &m_tdb)));

    // The outputs are cleared first; a null edge is skipped, and a null
    // retiming edge also reports variable latency.
    bool vl = true, de = true;
    EXPECT_FALSE(v.skip->should_skip_edge_helper(clock_in, false, false, false, false, &vl, &de));
    EXPECT_FALSE(vl || de);
    EXPECT_TRUE(
        v.skip->should_skip_edge_helper(static_cast<const TDB_EDGE*>(nullptr), true, true, true, true, &vl, &de));
    EXPECT_FALSE(vl);
    EXPECT_TRUE(
        v.skip->should_skip_edge_helper(static_cast<const RTM_EDGE*>(nullptr), true, true, true, true, &vl, &de));
    EXPECT_TRUE(vl);
    EXPECT_FALSE(de);

    // Rule 7 names the sides it found.
    SCOPED_OPTION verbose(RTM_CFG::RTM_SKIP_VERBOSE, true);
    EXPECT_TRUE(v.skip->should_skip_edge_helper(both, false, false, true, false, &vl, nullptr));
    EXPECT_TRUE(vl);
    EXPECT_TRUE(rtm_logged("Skipping VLAT_IN/VLAT_OUT max_slack/extended_cut edge: " +
                           edge_string_name<const TDB_EDGE*, TDB_NETLIST>(both, &m_tdb)));
    EXPECT_TRUE(v.skip->should_skip_edge_helper(both, true, false, false, false, &vl, nullptr));
    EXPECT_TRUE(
        rtm_logged("Skipping vlat max_slack edge: " + edge_string_name<const TDB_EDGE*, TDB_NETLIST>(both, &m_tdb)));

    // The extended-cut rules need the analysis attached.
    v.skip->set_netlist_invalid();
    EXPECT_EQ(internal_error_text(
                  [&] { v.skip->should_skip_edge_helper(both, false, false, true, false, nullptr, nullptr); }),
              "m_vlat != nullptr");
}

// The host traversal test checks the not-in-dual-graph rule on a host view
// always, on a retiming view only with RTM_NETLIST_EXPAND_TDB_RES.
TEST_F(RtmSkip, HostEdgeTraversalFlag)
{
    TDB_NODE* k = re_site("k");
    TDB_NODE* x = node("x");
    TDB_EDGE* out_of_k = edge(k, x);
    VIEW& host = make_view(false);
    host.skip->set_rtm_dual_graph(host.graph.get());  // k's slot has no edge
    EXPECT_TRUE(host.skip->should_skip_edge_for_traversal<TDB_EDGE*>(out_of_k));
    EXPECT_TRUE(host.skip->should_skip_edge_for_traversal<const TDB_EDGE*>(out_of_k));
    EXPECT_FALSE(host.skip->should_skip_edge_for_dual_graph_building<RNL_EDGE_P>(RNL_EDGE_P(out_of_k)));

    VIEW& rtm = make_view(true);
    rtm.skip->set_rtm_dual_graph(rtm.graph.get());
    SCOPED_OPTION expand(RTM_CFG::RTM_NETLIST_EXPAND_TDB_RES, false);
    EXPECT_FALSE(rtm.skip->should_skip_edge_for_traversal<TDB_EDGE*>(out_of_k));
    RTM_CFG::RTM_NETLIST_EXPAND_TDB_RES.m_value = true;
    EXPECT_NE(internal_error_text([&] {
                  rtm.skip->should_skip_edge_for_traversal<TDB_EDGE*>(out_of_k);
              }).find("for RTM-based RNL netlist"),
              std::string::npos);
}

// Under RTM_NETLIST_TEST_COMPARE every per-netlist answer is checked against
// the edge's twin; only an added_tpd pair may differ.
TEST_F(RtmSkip, CompareModeCrossCheck)
{
    TDB_NODE* a = node("a");
    TDB_NODE* b = node("b");
    TDB_EDGE* host_edge = edge(a, b);
    VIEW& v = make_view(true);
    RTM_EDGE* twin = const_cast<RTM_EDGE*>(v.edge(host_edge).get_rtm_edge());
    SCOPED_OPTION compare(RTM_CFG::RTM_NETLIST_TEST_COMPARE, true);

    // Agreement: nothing logged.
    bool vl = false;
    EXPECT_FALSE(v.skip->should_skip_edge_helper(host_edge, true, true, false, false, &vl, nullptr));
    EXPECT_FALSE(l_has_line_starting("skip mismatch"));

    twin->add_flags(TDB_EDGE_FLAG_CUT);
    const std::string name = edge_string_name<const TDB_EDGE*, TDB_NETLIST>(host_edge, &m_tdb);
    EXPECT_EQ(internal_error_text(
                  [&] { v.skip->should_skip_edge_helper(host_edge, true, false, false, false, &vl, nullptr); }),
              "skip mismatch");
    EXPECT_TRUE(rtm_logged("skip mismatch: tdb N vs rtm Y, vlat N vs N, dead ? vs ?,  on edge " + name +
                           " (wc_slack_check=Y check_non_retimable=N extended_cut_check=N not_in_dual_graph_check=N "
                           "is_variable_latency=not-null is_deadend=null)"));

    twin->add_flags(TDB_EDGE_FLAG_ADDED_TPD);
    EXPECT_FALSE(v.skip->should_skip_edge_helper(host_edge, false, false, false, false, nullptr, nullptr));
    EXPECT_TRUE(l_has_line_starting("skip mismatch [ADDED_TPD]: tdb N vs rtm Y, vlat ? vs ?"));
    EXPECT_TRUE(v.skip->should_skip_edge_helper(twin, false, false, false, false, nullptr, nullptr));
    EXPECT_TRUE(l_has_line_starting("skip mismatch [ADDED_TPD]: rtm Y vs tdb N"));
}

// ---------------------------------------------------------------------------
// Components and useless nodes
// ---------------------------------------------------------------------------

TEST_F(RtmSkip, ComponentsAndUselessNodes)
{
    // Merge: x0 founds the group of y; the flip-flop's group reaches y later
    // and carries its register bit over.
    TDB_NODE* x0 = node("x0");
    TDB_NODE* y = node("y");
    edge(x0, y);
    const FF r = ff("r");
    edge(r.q, y);
    // A chain between two pins.
    TDB_NODE* in = pin("in", true);
    TDB_NODE* c1 = node("c1");
    TDB_NODE* out = pin("out", false);
    edge(in, c1);
    edge(c1, out);
    // Logic that reaches a register only through its clock and asynchronous
    // inputs.
    TDB_NODE* u1 = node("u1");
    TDB_NODE* u2 = node("u2");
    TDB_NODE* u3 = node("u3");
    edge(u1, u2);
    edge(u2, r.reg, CLK);
    edge(u3, r.reg, ASY);
    // A register without clock edges, and a pin with nothing but cut edges.
    TDB_NODE* w = node("w");
    TDB_NODE* unclocked = node("unclocked", TDB_NODE_FLAG_REG);
    edge(w, unclocked, SYN);
    TDB_NODE* lonely = pin("lonely", true);
    edge(lonely, node("z"), COMB, true, TDB_EDGE_FLAG_CUT);

    for (bool rtm : {false, true}) {
        VIEW& before = make_view(rtm, false, false, false);
        EXPECT_EQ(internal_error_text([&] { before.skip->is_useless_node(before.node(c1)); }), "m_netlist_valid");

        VIEW& v = make_view(rtm);
        const std::pair<const TDB_NODE*, bool> registered[] = {
            {x0, true},  {y, true},      {r.d, true}, {r.reg, true},      {r.q, true},
            {in, true},  {c1, true},     {out, true}, {u1, false},        {u2, false},
            {u3, false}, {r.clk, false}, {w, false},  {unclocked, false}, {lonely, true},
        };
        for (const auto& p : registered) {
            EXPECT_EQ(v.skip->get_node_in_group_with_reg()[static_cast<unsigned int>(v.node(p.first).get_id())],
                      p.second)
                << p.first->get_name() << (rtm ? " rtm" : " tdb");
            // Useless: unregistered, or registered without a retimable edge.
            EXPECT_EQ(v.skip->is_useless_node(v.node(p.first)), !p.second || p.first == lonely) << p.first->get_name();
        }
        EXPECT_TRUE((v.skip->should_skip_node_no_retimable_edges<RNL_NODE_P, RNL_NETLIST>(v.node(lonely), &v.view)));
        EXPECT_FALSE((v.skip->should_skip_node_no_retimable_edges<RNL_NODE_P, RNL_NETLIST>(v.node(y), &v.view)));

        v.skip->set_netlist_invalid();
        EXPECT_EQ(v.skip->get_node_in_group_with_reg().size(), 0u);
        EXPECT_EQ(v.skip->get_vlat(), nullptr);
        EXPECT_EQ(internal_error_text([&] { v.skip->is_useless_node(v.node(c1)); }), "m_netlist_valid");
    }
}

TEST_F(RtmSkip, GroupsOnWorkersAreThoseOfTheWalk)
{
    // Over many parts of node ids: a chain whose only register is at its
    // end, a chain without one (built backwards), and per link a register
    // with logic before it and logic reaching it only through its clock.
    std::vector<std::pair<const TDB_NODE*, bool>> expected;
    TDB_NODE* last_a = nullptr;
    TDB_NODE* last_b = nullptr;
    for (int i = 0; i < 1500; ++i) {
        const std::string s = std::to_string(i);
        TDB_NODE* a = node("a" + s);
        TDB_NODE* b = node("b" + s);
        if (last_a != nullptr) edge(last_a, a);
        if (last_b != nullptr) edge(b, last_b);
        last_a = a;
        last_b = b;
        const FF r = ff("r" + s);
        TDB_NODE* x = node("x" + s);
        TDB_NODE* u = node("u" + s);
        edge(x, r.d);
        edge(u, r.reg, CLK);
        expected.insert(expected.end(), {{a, true}, {b, false}, {x, true}, {u, false}, {r.q, true}});
    }
    const FF end = ff("end");
    edge(last_a, end.d);
    ASSERT_GT(static_cast<size_t>(m_tdb.get_node_count()), 2 * RTM_PRL_PART_WALKED);

    for (bool rtm : {false, true}) {
        std::vector<std::vector<bool>> groups;
        for (const int threads : {1, 4}) {
            const PUT_SCOPED_PARALLEL_CLAIM claim(threads, 0, false);
            VIEW& v = make_view(rtm);
            const KTL_BOOL_VECTOR& in_group = v.skip->get_node_in_group_with_reg();
            groups.emplace_back();
            for (unsigned int id = 0; id < in_group.size(); ++id) groups.back().push_back(in_group[id]);
            for (const auto& [n, reg] : expected)
                ASSERT_EQ(in_group[static_cast<unsigned int>(v.node(n).get_id())], reg)
                    << n->get_name() << (rtm ? " rtm " : " tdb ") << threads;
        }
        EXPECT_EQ(groups[0], groups[1]) << (rtm ? "rtm" : "tdb");
    }
}

TEST_F(RtmSkip, ComponentSanityCheck)
{
    const FF r = ff("r");
    TDB_NODE* in = pin("in", true);
    TDB_NODE* out = pin("out", false);
    edge(in, r.d);
    edge(r.q, out);
    TDB_NODE* w = node("w");
    edge(w, node("unclocked", TDB_NODE_FLAG_REG), SYN);
    // A register counts as found only when its clock is global.
    r.clk->get_iterm()->set_global_kind(2);
    VIEW& v = make_view(false);
    attach_closed_graph(v);
    v.skip->sanity_check_non_registered_components(&v.view);

    r.clk->get_iterm()->set_global_kind(1);
    const FF lone = ff("lone");
    lone.clk->get_iterm()->set_global_kind(1);
    VIEW& w2 = make_view(false);
    attach_closed_graph(w2);
    const std::string text = internal_error_text([&] { w2.skip->sanity_check_non_registered_components(&w2.view); });
    EXPECT_NE(text.find("is in reg component but none found"), std::string::npos) << text;
}

// The register search behind the sanity check: a register whose clock is
// not global ends its branch, nodes flagged never-entered are not entered,
// a combinational cycle ends.
TEST_F(RtmSkip, NextRegisterSearch)
{
    const FF g = ff("g");
    const FF n = ff("n");
    const FF h = ff("h");
    g.clk->get_iterm()->set_global_kind(2);
    h.clk->get_iterm()->set_global_kind(5);
    n.clk->get_iterm()->set_global_kind(3);
    TDB_NODE* s = node("s");
    TDB_NODE* b1 = node("b1");
    TDB_NODE* a1 = node("a1");
    edge(s, b1);
    edge(b1, g.d);
    edge(s, a1);  // newest fanout: searched first
    edge(a1, n.d);
    edge(n.q, h.d);
    TDB_NODE* s2 = node("s2");
    TDB_NODE* blocked = node("blocked", TDB_NODE_FLAG_NEVER_ENTERED);
    edge(s2, blocked);
    edge(blocked, h.d);
    // A combinational cycle without register.
    TDB_NODE* c1 = node("c1");
    TDB_NODE* c2 = node("c2");
    edge(c1, c2);
    edge(c2, c1);
    VIEW& v = make_view(false);
    attach_closed_graph(v);
    auto next = [&](const TDB_NODE* start, bool any_keeper) {
        return RTM_RESOLUTION::find_next_register(RNL_NODE_P(start), &v.view, v.skip.get(), *v.mgr, any_keeper,
                                                  nullptr);
    };
    EXPECT_EQ(next(s, false), RNL_NODE_P(g.reg));
    EXPECT_TRUE(rtm_logged("    Clock for " + n.reg->get_name() + " is not global; skipping"));
    EXPECT_EQ(next(g.reg, false), RNL_NODE_P(g.reg));
    EXPECT_EQ(next(s2, true), RNL_NODE_P());
    EXPECT_EQ(next(c1, false), RNL_NODE_P());
}

// ---------------------------------------------------------------------------
// Not in the dual graph
// ---------------------------------------------------------------------------

TEST_F(RtmSkip, NotInDualGraph)
{
    // k1's slot feeds a region without outgoing slot; k2's slot is fed by a
    // region without incoming slot; k3's slot has no edge.
    TDB_NODE* x = node("x");
    TDB_NODE* k1 = re_site("k1");
    TDB_NODE* y = node("y");
    TDB_NODE* k2 = re_site("k2");
    TDB_NODE* k3 = re_site("k3");
    TDB_EDGE* into_k1 = edge(x, k1);
    TDB_EDGE* out_of_k1 = edge(k1, y);
    TDB_EDGE* plain = edge(x, y);
    TDB_EDGE* into_k3 = edge(y, k3);

    for (bool rtm : {false, true}) {
        VIEW& v = make_view(rtm);
        EXPECT_EQ(internal_error_text([&] { v.skip->should_skip_node_not_in_dual_graph(v.node(k1)); }),
                  "m_dual_graph != nullptr");
        const unsigned int e1 = v.slot_edge(k1);
        const unsigned int e2 = v.slot_edge(k2);
        v.graph->create_node({e1}, {});    // after k1
        v.graph->create_node({e2}, {e1});  // before k1, after k2
        v.graph->create_node({}, {e2});    // before k2
        v.skip->set_rtm_dual_graph(v.graph.get());

        using D = RTM_SKIP;
        const struct
        {
            const TDB_NODE* node;
            bool forward, backward, none;
        } cases[] = {
            {k1, true, false, false}, {k2, false, true, false}, {k3, true, true, true}, {x, false, false, false}};
        for (const auto& k : cases) {
            EXPECT_EQ(v.skip->should_skip_node_not_in_dual_graph(v.node(k.node), D::DIR_FORWARD), k.forward)
                << k.node->get_name();
            EXPECT_EQ(v.skip->should_skip_node_not_in_dual_graph(v.node(k.node), D::DIR_BACKWARD), k.backward)
                << k.node->get_name();
            EXPECT_EQ(v.skip->should_skip_node_not_in_dual_graph(v.node(k.node)), k.none) << k.node->get_name();
        }
        EXPECT_TRUE(v.skip->should_skip_node_not_in_dual_graph(RNL_NODE_P()));
        EXPECT_FALSE(v.skip->should_skip_edge_not_in_dual_graph(v.edge(into_k1)));
        EXPECT_TRUE(v.skip->should_skip_edge_not_in_dual_graph(v.edge(out_of_k1)));
        EXPECT_FALSE(v.skip->should_skip_edge_not_in_dual_graph(v.edge(plain)));
        EXPECT_TRUE(v.skip->should_skip_edge_not_in_dual_graph(v.edge(into_k3)));
        EXPECT_TRUE(v.skip->should_skip_edge_not_in_dual_graph(RNL_EDGE_P()));
        if (rtm) {
            EXPECT_TRUE(v.skip->should_skip_edge_not_in_dual_graph(v.edge(out_of_k1).get_rtm_edge()));
        } else {
            EXPECT_TRUE(v.skip->should_skip_edge_not_in_dual_graph<const TDB_EDGE*>(out_of_k1));
            // The traversal test crosses none of them.
            EXPECT_TRUE(v.skip->should_skip_edge_for_traversal(v.edge(out_of_k1)));
            EXPECT_FALSE(v.skip->should_skip_edge_for_traversal(v.edge(into_k1)));
        }
        EXPECT_EQ(internal_error_text([&] {
                      v.skip->should_skip_node_not_in_dual_graph(v.node(k1), static_cast<RTM_SKIP::DIRECTION>(3));
                  }),
                  "dir == DIR_FORWARD || dir == DIR_BACKWARD");

        // Answers are cached until the netlist is updated: k3 keeps its
        // answer after its slot gets an edge.
        const unsigned int k3_id = static_cast<unsigned int>(v.node(k3).get_id());
        const auto& none_cache = v.skip->get_not_in_dual_graph_cache(RTM_SKIP::DIR_NONE);
        EXPECT_EQ(none_cache.m_bytes[k3_id].load(), 3u);
        const unsigned int e3 = v.slot_edge(k3);
        v.graph->create_node({e3}, {e3});
        EXPECT_TRUE(v.skip->should_skip_node_not_in_dual_graph(v.node(k3)));
        v.skip->netlist_was_updated();
        EXPECT_EQ(none_cache.m_bytes[k3_id].load(), 0u);
        EXPECT_FALSE(v.skip->should_skip_node_not_in_dual_graph(v.node(k3)));
        EXPECT_EQ(none_cache.m_bytes[k3_id].load(), 2u);

        // Without the extended cuts nothing is outside and nothing is cached.
        v.skip->netlist_was_updated();
        SCOPED_OPTION cuts(RTM_CFG::RTM_VARIABLE_LATENCY_EXTENDED_CUT_TRANSFERS, false);
        EXPECT_FALSE(v.skip->should_skip_node_not_in_dual_graph(v.node(k1), RTM_SKIP::DIR_FORWARD));
        EXPECT_FALSE(v.skip->should_skip_edge_not_in_dual_graph(v.edge(out_of_k1)));
        EXPECT_EQ(v.skip->get_not_in_dual_graph_cache(RTM_SKIP::DIR_FORWARD).m_bytes[k3_id].load(), 0u);
    }
}

// A node id beyond the cache (an uninitialised object, or a node created
// after the last sizing) is decided without caching.
TEST_F(RtmSkip, NodesBeyondTheCacheAreDecidedUncached)
{
    TDB_NODE* k = re_site("k");
    VIEW& v = make_view(false, false, false, false);
    v.skip->set_rtm_dual_graph(v.graph.get());
    EXPECT_TRUE(v.skip->should_skip_node_not_in_dual_graph(RNL_NODE_P(k), RTM_SKIP::DIR_FORWARD));
    EXPECT_TRUE(v.skip->get_not_in_dual_graph_cache(RTM_SKIP::DIR_FORWARD).m_bytes.empty());

    VIEW& w = make_view(false);
    w.skip->set_rtm_dual_graph(w.graph.get());
    TDB_NODE* later = node("later");
    EXPECT_FALSE(w.skip->should_skip_node_not_in_dual_graph(RNL_NODE_P(later), RTM_SKIP::DIR_BACKWARD));
    EXPECT_EQ(w.skip->get_not_in_dual_graph_cache(RTM_SKIP::DIR_BACKWARD).m_bytes.size(),
              static_cast<size_t>(later->get_id()));
}

TEST_F(RtmSkip, DepopulationCheck)
{
    const FF marked = ff("marked");
    marked.atom->set_element_kind(401);
    const RTM_NODE_CAPACITY_EARLY_RTM early(&m_atoms);
    VIEW& v = make_view(false, false, true, true, &early);
    v.skip->set_rtm_dual_graph(v.graph.get());
    EXPECT_EQ(internal_error_text([&] { v.skip->sanity_check_depopulation_constraints(&v.view); }),
              "!should_skip_node_not_in_dual_graph(rnl_node)");
    {
        SCOPED_OPTION cuts(RTM_CFG::RTM_VARIABLE_LATENCY_EXTENDED_CUT_TRANSFERS, false);
        v.skip->sanity_check_depopulation_constraints(&v.view);
    }
    const unsigned int e = v.slot_edge(marked.reg);
    v.graph->create_node({e}, {e});
    v.skip->netlist_was_updated();
    v.skip->sanity_check_depopulation_constraints(&v.view);
    EXPECT_TRUE(rtm_logged("Checking Depopulation constraints - SUCCESS!"));
}

// ---------------------------------------------------------------------------
// Skip dump
// ---------------------------------------------------------------------------

TEST_F(RtmSkip, SkipDump)
{
    TDB_NODE* k = node("k");
    TDB_NODE* a = node("a");
    TDB_NODE* r = node("r", TDB_NODE_FLAG_REG);
    TDB_NODE* b = re_site("b");
    edge(k, r, CLK);
    edge(a, r, SYN);
    edge(r, b);
    const std::string dir = ::testing::TempDir();
    const std::string file = dir + "rtm_skip_dump_" + std::to_string(getpid()) + ".echo";

    VIEW& before = make_view(false, false, false, false);
    EXPECT_EQ(internal_error_text([&] { before.skip->dump_skips_to_file(file, &before.view); }), "m_netlist_valid");

    // Without a dual graph: node lines only, edges by the dual-graph test.
    VIEW& v = make_view(false);
    v.skip->dump_skips_to_file(file, &v.view);
    EXPECT_EQ(read_text_file(file), "Node 0: k\nNode 1: a\nNode 2: r\nNode 3: b\nEdge 0: 0,2\n\tshould skip: 10\n");
    EXPECT_TRUE(rtm_logged("dumping " + file));

    // With one: five decisions per node; the slots of the keepers r and b
    // have no edge, so every edge at them is outside.
    v.skip->set_rtm_dual_graph(v.graph.get());
    v.skip->dump_skips_to_file(file, &v.view);
    EXPECT_EQ(read_text_file(file),
              "Node 0: k\n\tshould skip: 11000\nNode 1: a\n\tshould skip: 00000\nNode 2: r\n\tshould skip: 00111\n"
              "Node 3: b\n\tshould skip: 00111\nEdge 0: 0,2\n\tshould skip: 11\nEdge 1: 1,2\n\tshould skip: 01\n"
              "Edge 2: 2,3\n\tshould skip: 01\n");
    {
        SCOPED_OPTION useless(RTM_CFG::RTM_SKIP_USELESS_NODES, false);
        v.skip->dump_skips_to_file(file, &v.view);
        EXPECT_NE(read_text_file(file).find("Node 0: k\n\tshould skip: 01000\n"), std::string::npos);
    }

    const std::string missing = dir + "no_such_dir_" + std::to_string(getpid()) + "/x.echo";
    v.skip->dump_skips_to_file(missing, &v.view);
    EXPECT_TRUE(rtm_logged("Open failed: " + missing));

    // The dumps of dual-graph builds are numbered from 0 in the process.
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(chdir(dir.c_str()), 0);
    std::remove("rtm_retime_skip_data_during_dual_graph_build_0.echo");
    std::remove("rtm_retime_skip_data_during_dual_graph_build_1.echo");
    v.skip->dump_skips_for_dual_graph_build();
    v.skip->dump_skips_for_dual_graph_build();
    EXPECT_EQ(read_text_file("rtm_retime_skip_data_during_dual_graph_build_0.echo"),
              read_text_file("rtm_retime_skip_data_during_dual_graph_build_1.echo"));
    EXPECT_FALSE(read_text_file("rtm_retime_skip_data_during_dual_graph_build_1.echo").empty());
    ASSERT_EQ(chdir(cwd), 0);
}

}  // namespace
