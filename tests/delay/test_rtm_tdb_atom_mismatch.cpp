// The atom / timing-netlist consistency check on run states built through
// the host's design session, with mismatches made by cutting timing edges
// before the build.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "host/cdb/cdb_atom.h"
#include "host/cfg/cfg.h"
#include "host/design/design.h"
#include "host/design/design_session.h"
#include "host/msg/msg.h"
#include "host/sta/sta.h"
#include "host/tdb/tdb_netlist.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/constraint_graph/rtm_constraint_graph.h"
#include "rtm/restrictions/rtm_dont_touch.h"
#include "rtm/dual_graph/rtm_dual_graph.h"
#include "rtm/flow/rtm_flow_state.h"
#include "rtm/netlist/rtm_netlist.h"
#include "rtm/constraint_graph/rtm_rbf_edge.h"
#include "rtm/delay/rtm_tdb_atom_mismatch.h"
#include "tests/support/rtm_test_support.h"
#include "tests/support/rtm_test_run_state.h"

namespace {

using EDGE_KEY = std::tuple<unsigned, unsigned, int, int>;  // src, dst, kind, weight

// The register chain with a second, timed input into the LUT n (from q1):
// when n's first input loses its timing edges, n still lies on a timed path
// and so inside the dual graph. The input and output port paths have no
// timing: they are variable-latency regions, cut out of the dual graph.
const char* const l_chain_blif = R"(.model register_chain
.inputs a
.outputs z
.latch a q1 0
.latch q1 q2 0
.names q2 q1 n
0- 1
.latch n q3 0
.names q3 z
1 1
.end
)";

// Built without input mux sites: the LUT n's inputs and output then meet
// different keeper edges, as the tying cases need.
class RtmTdbAtomMismatch : public testing::Test
{
protected:
    void SetUp() override
    {
        m_path = testing::TempDir() + "rtm_tdb_atom_mismatch_" + std::to_string(::getpid()) + ".blif";
        m_session = rtm_test_blif_session(m_path, l_chain_blif, rtm_test_no_input_mux_sites());
        msg_set_debug_channel("rtm", 2);
        msg_clear_records();
        // The warning counters live for the process: only the test of the
        // limit uses them.
        cfg_set_value("RTM_DBG_MSG_LIMIT_ENFORCED", "off");
    }

    void TearDown() override
    {
        m_state.reset();
        cfg_clear_all();
        RTM_CFG::refresh_all_cfgs();
        msg_set_debug_channel("rtm", -1);
        m_session.reset();
        std::remove(m_path.c_str());
    }

    const CDB_ATOM_NODE* atom(const std::string& name) const { return rtm_test_atom(*m_session, name); }

    // Removes every fan-in edge of the timing node of the atom's first
    // input term: the atom netlist keeps the connection, the timing netlist
    // loses it.
    void cut_input_of(const std::string& name)
    {
        TDB_NETLIST* netlist = m_session->timing().netlist.get();
        TDB_NODE* node = nullptr;
        for (const auto& iterm : atom(name)->iterms())
            if (iterm != nullptr && (node = netlist->get_tdb_node_from_iterm(iterm.get())) != nullptr) break;
        ASSERT_NE(node, nullptr) << name;
        std::vector<TDB_EDGE*> fanins;
        for (TDB_EDGE_ITER it = node->begin_fanin(); it != TDB_NODE::end_edges(); ++it) fanins.push_back(*it);
        ASSERT_FALSE(fanins.empty()) << name;
        for (TDB_EDGE* e : fanins) netlist->delete_edge(e);
    }

    // Builds the run state without the check (the build then stops at the
    // next missing component).
    RTM_FLOW_STATE& build()
    {
        cfg_set_value("RTM_TDB_ATOM_EDGE_MISMATCH_CONSTRAINTS", "off");
        DESIGN& d = m_session->design();
        m_state = std::make_unique<RTM_FLOW_STATE>(d.atoms.get(), &m_session->facade(), nullptr, nullptr);
        const std::string error = internal_error_text([&] { m_state->initialize(&m_session->env(), false); });
        EXPECT_TRUE(error.empty() || error.rfind("not built yet: ", 0) == 0) << error;
        EXPECT_NE(m_state->constraint_graph(), nullptr);
        return *m_state;
    }

    std::multiset<EDGE_KEY> edges() const
    {
        std::multiset<EDGE_KEY> out;
        const RTM_CONSTRAINT_GRAPH* g = m_state->constraint_graph();
        for (uint32_t id = 0; id < g->get_num_edges(); ++id) {
            const RBF_EDGE* e = g->get_edge_ptr(id);
            if (e != nullptr)
                out.insert(EDGE_KEY(e->get_src_node_id(), e->get_dst_node_id(), e->get_type(), e->get_weight()));
        }
        return out;
    }

    // Runs the check and returns the constraints it added.
    std::multiset<EDGE_KEY> run_check()
    {
        const std::multiset<EDGE_KEY> before = edges();
        RTM_TDB_ATOM_MISMATCH(*m_state, *m_state->node_to_rdg_node_id()).find_and_fix_mismatches();
        const std::multiset<EDGE_KEY> after = edges();
        std::multiset<EDGE_KEY> added;
        std::set_difference(after.begin(), after.end(), before.begin(), before.end(),
                            std::inserter(added, added.end()));
        EXPECT_FALSE(RTM_FLOW_STATE::is_multi_threaded());
        EXPECT_FALSE(m_state->constraint_graph()->is_batch_mode());
        return added;
    }

    // The output port's pin lies on the output path, which has no timing: a
    // variable-latency region cut out of the dual graph, where the check
    // finds no region to tie to the driver's.
    void expect_output_port_outside_dual_graph() const
    {
        RTM_TDB_ATOM_MISMATCH checker(*m_state, *m_state->node_to_rdg_node_id());
        const TDB_NETLIST* netlist = m_state->tdb_netlist();
        const CDB_ATOM_ITERM* t = atom("z~out")->iterms().front().get();
        EXPECT_EQ(checker.get_rdg_node_from_tdb_node(netlist->get_tdb_node_from_iterm(t), true), RDG_INVALID_NODE_ID);
    }

    static int count_kind(const std::multiset<EDGE_KEY>& edges, int kind)
    {
        return static_cast<int>(
            std::count_if(edges.begin(), edges.end(), [&](const EDGE_KEY& k) { return std::get<2>(k) == kind; }));
    }

    bool is_constant(unsigned rdg_node) const
    {
        RTM_DONT_TOUCH dt;
        return m_state->dont_touch_mgr()->find_dont_touch(rdg_node, dt) && dt.m_types.test(RTM_DONT_TOUCH::DT_CONSTANT);
    }

    bool logged_containing(const std::string& text) const
    {
        for (const std::string& l : rtm_channel_lines())
            if (l.find(text) != std::string::npos) return true;
        return false;
    }

    std::string m_path;
    std::unique_ptr<DESIGN_SESSION> m_session;
    std::unique_ptr<RTM_FLOW_STATE> m_state;
};

TEST_F(RtmTdbAtomMismatch, ConsistentDesignAddsNothing)
{
    build();
    expect_output_port_outside_dual_graph();
    EXPECT_TRUE(run_check().empty());
}

TEST_F(RtmTdbAtomMismatch, RunStateRunsTheCheckAndGoesOn)
{
    DESIGN& d = m_session->design();
    m_state = std::make_unique<RTM_FLOW_STATE>(d.atoms.get(), &m_session->facade(), nullptr, nullptr);
    const std::string error = internal_error_text([&] { m_state->initialize(&m_session->env(), false); });
    EXPECT_NE(error, "not built yet: RTM_TDB_ATOM_MISMATCH");
    EXPECT_TRUE(error.empty() || error.rfind("not built yet: ", 0) == 0) << error;
}

// A LUT with true fanout whose input lost its timing path: both regions are
// frozen (constant records and !touch constraints to the host node).
TEST_F(RtmTdbAtomMismatch, RetimableSinkWithoutPathIsFrozen)
{
    cut_input_of("n");
    RTM_FLOW_STATE& state = build();
    cfg_set_value("RTM_TDB_ATOM_EDGE_MISMATCH_CONSTRAINTS_VERBOSE", "on");
    RTM_CFG::refresh_all_cfgs();
    const std::multiset<EDGE_KEY> added = run_check();
    EXPECT_TRUE(logged_containing("No path from iterm n ")) << testing::PrintToString(rtm_channel_lines());
    EXPECT_EQ(count_kind(added, RBF_EDGE::TIED), 0);
    ASSERT_GE(count_kind(added, RBF_EDGE::DONT_TOUCH), 2);
    const unsigned host = state.dual_graph()->get_host_node_id();
    for (const EDGE_KEY& k : added) {
        ASSERT_EQ(std::get<2>(k), RBF_EDGE::DONT_TOUCH);
        EXPECT_EQ(std::get<3>(k), 0);
        const unsigned node = std::get<0>(k) == host ? std::get<1>(k) : std::get<0>(k);
        EXPECT_TRUE(std::get<0>(k) == host || std::get<1>(k) == host);
        EXPECT_TRUE(is_constant(node)) << node;
    }
}

// A connection into an output port (not retimable) whose driver's edge into
// the route the host's update after the constraints are read drops: the
// connection lies on the untimed output path, outside the dual graph, so the
// check neither ties nor freezes anything.
TEST_F(RtmTdbAtomMismatch, NonRetimableSinkOnTheOutputPathIsLeftAlone)
{
    // Routing elements in the timing netlist itself, where the update's edit
    // lands; a first build finds the driver's edge into the expanded route.
    cfg_set_value("RTM_NETLIST_ENABLE", "off");
    build();
    const TDB_NETLIST* netlist = m_state->tdb_netlist();
    const TDB_NODE* driver = netlist->get_tdb_node_from_oterm(atom("z~out")->iterms().front()->get_source(1));
    ASSERT_NE(driver, nullptr);
    std::vector<std::pair<int, int>> cut;
    for (TDB_EDGE_ITER it = driver->begin_fanout(); it != TDB_NODE::end_edges(); ++it) {
        ASSERT_TRUE((*it)->get_dst_node()->get_iterm() == nullptr) << "no routing element after the driver";
        cut.emplace_back(driver->get_id(), (*it)->get_dst_node()->get_id());
    }
    ASSERT_FALSE(cut.empty());

    m_state.reset();
    m_session.reset();
    m_session = rtm_test_blif_session(m_path, l_chain_blif, rtm_test_no_input_mux_sites());
    cfg_set_value("RTM_NETLIST_ENABLE", "off");
    for (const auto& e : cut) sta_queue_netlist_edit_after_read_sdc(false, e.first, e.second);
    build();
    driver = m_state->tdb_netlist()->get_tdb_node_from_oterm(atom("z~out")->iterms().front()->get_source(1));
    ASSERT_TRUE(driver->fanout_edges_empty());
    ASSERT_FALSE(
        m_state->tdb_netlist()->get_tdb_node_from_iterm(atom("z~out")->iterms().front().get())->fanin_edges_empty());
    cfg_set_value("RTM_TDB_ATOM_EDGE_MISMATCH_CONSTRAINTS_VERBOSE", "on");
    RTM_CFG::refresh_all_cfgs();
    expect_output_port_outside_dual_graph();
    EXPECT_TRUE(run_check().empty());
    EXPECT_FALSE(logged_containing("Tying iterm z~out [")) << testing::PrintToString(rtm_channel_lines());
    EXPECT_FALSE(logged_containing("No path from iterm z~out ")) << testing::PrintToString(rtm_channel_lines());
}

TEST_F(RtmTdbAtomMismatch, ReportOnlyAddsNothingButStillReports)
{
    cut_input_of("n");
    build();
    cfg_set_value("RTM_TDB_ATOM_EDGE_MISMATCH_CONSTRAINTS_REPORT_ONLY", "on");
    RTM_CFG::refresh_all_cfgs();
    EXPECT_TRUE(run_check().empty());
    EXPECT_TRUE(logged_containing("No path from iterm n ")) << testing::PrintToString(rtm_channel_lines());
}

TEST_F(RtmTdbAtomMismatch, IeOptionMakesTheFirstMismatchFatal)
{
    cut_input_of("n");
    build();
    cfg_set_value("RTM_TDB_ATOM_EDGE_MISMATCH_CONSTRAINTS_IE", "on");
    RTM_CFG::refresh_all_cfgs();
    const std::string error = internal_error_text(
        [&] { RTM_TDB_ATOM_MISMATCH(*m_state, *m_state->node_to_rdg_node_id()).find_and_fix_mismatches(); });
    EXPECT_EQ(error.rfind("No path from iterm n ", 0), 0u) << error;
    // The parallel section is left cleanly.
    EXPECT_FALSE(RTM_FLOW_STATE::is_multi_threaded());
}

// Lookups on a consistent state.
TEST_F(RtmTdbAtomMismatch, LookupsOnAConsistentState)
{
    RTM_FLOW_STATE& state = build();
    RTM_TDB_ATOM_MISMATCH checker(state, *state.node_to_rdg_node_id());
    const TDB_NETLIST* netlist = state.tdb_netlist();
    const CDB_ATOM_NODE* lut = atom("n");
    ASSERT_NE(lut, nullptr);
    // The LUT's cell has regions on both sides; inside and outside both find one.
    const unsigned inside = checker.find_one_rdg_node_in_cell(lut, true);
    const unsigned outside = checker.find_one_rdg_node_in_cell(lut, false);
    EXPECT_NE(inside, RDG_INVALID_NODE_ID);
    EXPECT_NE(outside, RDG_INVALID_NODE_ID);
    // The fanin cone of an atom whose own cell has a region is that region.
    std::set<unsigned> cone;
    checker.find_rdg_nodes_for_fanin_cone(lut, true, cone);
    EXPECT_EQ(cone, std::set<unsigned>{inside});
    // A consistent connection has its timing path.
    const CDB_ATOM_ITERM* t = lut->iterms().front().get();
    const TDB_NODE* in = netlist->get_tdb_node_from_iterm(t);
    const TDB_NODE* out = netlist->get_tdb_node_from_oterm(t->get_source(1));
    ASSERT_NE(in, nullptr);
    ASSERT_NE(out, nullptr);
    EXPECT_TRUE(checker.find_tdb_path_from_iterm_to_oterm(in, out));
    EXPECT_FALSE(checker.find_tdb_path_from_iterm_to_oterm(out, in));
    EXPECT_TRUE(checker.check_internal_iterm_connectivity(lut));
    // Missing pins are internal errors.
    EXPECT_EQ(internal_error_text([&] { checker.find_tdb_path_from_iterm_to_oterm(nullptr, out); }), "iterm_tdb_node");
    EXPECT_EQ(internal_error_text([&] { checker.find_tdb_path_from_iterm_to_oterm(in, nullptr); }), "oterm_tdb_node");
    // Every node of the dual graph with an edge has a representative.
    const RTM_DUAL_GRAPH* g = state.dual_graph();
    for (unsigned n = 0; n < g->get_num_nodes(); ++n) {
        const RDG_NODE& node = g->get_node(n);
        const unsigned e = checker.get_representative_rdg_edge_for_rdg_node(n, true);
        if (node.out_edges_empty() && node.in_edges_empty())
            EXPECT_EQ(e, RDG_INVALID_EDGE_ID);
        else
            EXPECT_TRUE(g->is_valid_edge_id(e));
    }
    EXPECT_EQ(internal_error_text([&] { checker.get_representative_rdg_edge_for_rdg_node(g->get_num_nodes(), true); }),
              "node_id < static_cast<RDG_NODE_ID>(m_nodes.size())");
}

// Buried nodes are truly connected when a keeper or a connected pin lies
// ahead (fan-out) or behind (synchronous fan-in) over uncut edges; long
// chains and rings of buried nodes are walked without recursion.
TEST_F(RtmTdbAtomMismatch, BuriedConnectivityOverLongChainsAndRings)
{
    RTM_FLOW_STATE& state = build();
    TDB_NETLIST* netlist = m_session->timing().netlist.get();
    ASSERT_EQ(netlist, state.tdb_netlist());
    constexpr int chain_length = 200000;
    auto chain = [&](const std::string& prefix, int n) {
        std::vector<TDB_NODE*> nodes;
        for (int i = 0; i < n; ++i) nodes.push_back(netlist->create_node(prefix + std::to_string(i), 0));
        for (int i = 0; i + 1 < n; ++i)
            netlist->create_edge_internal(nodes[static_cast<size_t>(i)], nodes[static_cast<size_t>(i) + 1],
                                          TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB);
        return nodes;
    };
    // keeper -> a0 -> ... -> a(n-1) -> keeper
    TDB_NODE* head = netlist->create_node("head_reg", TDB_NODE_FLAG_REG);
    TDB_NODE* tail = netlist->create_node("tail_reg", TDB_NODE_FLAG_REG);
    const std::vector<TDB_NODE*> a = chain("a", chain_length);
    netlist->create_edge_internal(head, a.front(), TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB);
    netlist->create_edge_internal(a.back(), tail, TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB);
    // b0 -> ... -> b(n-1) -> keeper, with one cut edge in the middle.
    const std::vector<TDB_NODE*> b = chain("b", chain_length);
    netlist->create_edge_internal(b.back(), netlist->create_node("b_reg", TDB_NODE_FLAG_REG),
                                  TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB);
    for (TDB_EDGE_ITER it = b[chain_length / 2]->begin_fanout(); it != TDB_NODE::end_edges(); ++it)
        (*it)->add_flags(TDB_EDGE_FLAG_CUT);
    // A ring of buried nodes with a dead-end tail, reaching nothing.
    const std::vector<TDB_NODE*> r = chain("r", 4);
    netlist->create_edge_internal(r.back(), r.front(), TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB);

    RTM_TDB_ATOM_MISMATCH checker(state, *state.node_to_rdg_node_id());
    struct CASE
    {
        const char* what;
        const TDB_NODE* node;
        bool forward;
        bool expected;
    };
    const CASE cases[] = {
        {"chain start, forward", a.front(), true, true},
        {"chain end, backward", a.back(), false, true},
        {"chain middle, forward", a[chain_length / 3], true, true},
        {"before the cut, forward", b.front(), true, false},
        {"after the cut, forward", b[chain_length / 2 + 1], true, true},
        {"after the cut, backward", b.back(), false, false},
        {"ring, forward", r[1], true, false},
        {"ring, backward", r[2], false, false},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(checker.is_buried_truly_connected(c.node, c.forward), c.expected);
    }
    // Both directions for a buried node, either for a keeper.
    EXPECT_TRUE(checker.is_buried_truly_connected(a[7]));
    EXPECT_FALSE(checker.is_buried_truly_connected(b[chain_length / 2 + 1]));
    EXPECT_TRUE(checker.is_buried_truly_connected(head));
}

// The tie-or-freeze rule on connections of the state's own atoms.
TEST_F(RtmTdbAtomMismatch, ShouldTieTogether)
{
    RTM_FLOW_STATE& state = build();
    RTM_TDB_ATOM_MISMATCH checker(state, *state.node_to_rdg_node_id());
    const auto first_input = [&](const std::string& name) { return atom(name)->iterms().front().get(); };
    struct CASE
    {
        const char* sink;
        bool tie;
    };
    // n: a logic cell with true fanout fed by a flip-flop (freeze); z~out: an
    // output port (not retimable, tie); q2: a flip-flop fed by a flip-flop
    // (freeze).
    for (const CASE& c : {CASE{"n", false}, CASE{"z~out", true}, CASE{"q2", false}}) {
        const CDB_ATOM_ITERM* t = first_input(c.sink);
        EXPECT_EQ(checker.should_tie_together(t, t->get_source(1)), c.tie) << c.sink;
        EXPECT_EQ(checker.expected_case_no_iterm_have_oterm_rdg_node(t, t->get_source(1)), c.tie) << c.sink;
    }
}

// Each limited-warning site writes 10 lines and the limit line per process;
// with the limit off every warning is written.
TEST_F(RtmTdbAtomMismatch, LimitedWarnings)
{
    cut_input_of("n");
    cfg_set_value("RTM_DBG_MSG_LIMIT_ENFORCED", "on");
    build();
    const auto count_no_path = [] {
        int n = 0;
        for (const std::string& l : rtm_channel_lines()) n += l.rfind("WARNING: No path from iterm n ", 0) == 0;
        return n;
    };
    for (int i = 0; i < 12; ++i) run_check();
    EXPECT_EQ(count_no_path(), 10);
    EXPECT_TRUE(logged_containing("WARNING: message limit (10) reached for "));
    msg_clear_records();
    cfg_set_value("RTM_DBG_MSG_LIMIT_ENFORCED", "off");
    RTM_CFG::refresh_all_cfgs();
    for (int i = 0; i < 3; ++i) run_check();
    EXPECT_EQ(count_no_path(), 3);
}

// The atom-wide repair of a cell whose input and output pins lie in
// different regions ties each input-pin region to each output-pin region.
TEST_F(RtmTdbAtomMismatch, TieAtomTogetherTiesInputsToOutputs)
{
    RTM_FLOW_STATE& state = build();
    RTM_TDB_ATOM_MISMATCH checker(state, *state.node_to_rdg_node_id());
    std::set<RTM_TDB_ATOM_MISMATCH::RDG_NODE_EDGE_PAIR> in, buried, out;
    std::set<CDB_ATOM_OTERM*> clocks;
    EXPECT_TRUE(checker.get_all_rdg_node_and_clocks_in_cell(atom("n"), in, buried, out, clocks));
    EXPECT_TRUE(clocks.empty());
    ASSERT_FALSE(in.empty());
    ASSERT_FALSE(out.empty());
    std::set<std::pair<unsigned, unsigned>> expected;
    for (const auto& a : in)
        for (const auto& b : (buried.empty() ? out : buried))
            if (a.m_rdg_node_id != b.m_rdg_node_id) {
                expected.emplace(a.m_rdg_node_id, b.m_rdg_node_id);
                expected.emplace(b.m_rdg_node_id, a.m_rdg_node_id);
            }
    const std::multiset<EDGE_KEY> before = edges();
    checker.tie_atom_together(atom("n"));
    std::set<std::pair<unsigned, unsigned>> tied;
    for (const EDGE_KEY& k : edges())
        if (before.count(k) == 0) {
            EXPECT_EQ(std::get<2>(k), RBF_EDGE::TIED);
            tied.emplace(std::get<0>(k), std::get<1>(k));
        }
    EXPECT_EQ(tied, expected);

    // A flip-flop's clock input names its clock source and is not collected.
    in.clear();
    buried.clear();
    out.clear();
    checker.get_all_rdg_node_and_clocks_in_cell(atom("q2"), in, buried, out, clocks);
    ASSERT_EQ(clocks.size(), 1u);
    EXPECT_EQ((*clocks.begin())->get_my_node(), atom("clk"));
}

// The host queries the check relies on: node types by term, atom fan-in.
TEST_F(RtmTdbAtomMismatch, HostNodeTypesAndAtomFanin)
{
    const TDB_NETLIST* netlist = m_session->timing().netlist.get();
    const CDB_ATOM_NODE* lut = atom("n");
    const TDB_NODE* in = netlist->get_tdb_node_from_iterm(lut->iterms().front().get());
    const TDB_NODE* out = netlist->get_tdb_node_from_oterm(lut->oterms().front().get());
    ASSERT_NE(in, nullptr);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(in->get_sta_type(), TDB_IPIN_TYPE);
    EXPECT_EQ(out->get_sta_type(), TDB_OPIN_TYPE);
    EXPECT_TRUE(out->is_sta_type(TDB_OPIN_TYPE));
    int buried = 0;
    for (int id = 0; id < netlist->get_node_count(); ++id)
        if (const TDB_NODE* node = netlist->get_node(id)) buried += node->is_sta_type(TDB_BURIED_TYPE);
    EXPECT_GT(buried, 0);  // registers and routing nodes
    EXPECT_TRUE(lut->has_fanin());
    EXPECT_FALSE(atom("a")->has_fanin());
}

}  // namespace
