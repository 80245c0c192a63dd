// Worst setup and hold path search: the walks on both netlists and the
// routing-element chains, the self-timing step, the hold notes and victim,
// the clock delay and the edge budget of the all-paths heuristic.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "host/cfg/cfg.h"
#include "host/msg/msg.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/timing/rtm_common_timing_analysis.h"
#include "rtm/delay/rtm_corner_mgr.h"
#include "rtm/flow/rtm_flow_state.h"
#include "rtm/delay/rtm_mc_micro_delays.h"
#include "rtm/netlist/rtm_netlist.h"
#include "rtm/timing/rtm_timing_analysis.h"
#include "tests/support/rtm_test_graphs.h"
#include "tests/support/rtm_test_child_run.h"
#include "tests/support/rtm_test_support.h"

namespace {

using CFG = RTM_CFG;
using TA = RTM_TIMING_ANALYSIS;
constexpr auto CLK = TDB_EDGE_FANIN_TYPE_CLOCK;
constexpr auto SYN = TDB_EDGE_FANIN_TYPE_SYNCH;

// A live analysis over hand-set slacks: an edge is a candidate of the
// setup (hold) search when it has a setup (hold) slack below MAX_SLACK and
// its skip state matches; the bucket is not looked at.
class L_ANALYSIS : public RTM_TIMING_ANALYSIS
{
public:
    using RTM_TIMING_ANALYSIS::RTM_TIMING_ANALYSIS;

    // Empty on purpose of the fixture: the base's path code can call these, but nothing recomputes
    // or changes the slacks a test has put into the maps below.
    void perform_timing_analysis(const NODE_TO_RDG_NODE_ID*, bool, bool, bool, bool) override {}
    void add_hold_constraints(bool) override {}
    // Looks the node up in m_wc and ignores the clock and setup arguments, so one record answers
    // for setup and hold alike. Without a record it returns false and leaves info as it was.
    bool get_wc_slack_info(const TDB_NODE* node, int, int, bool, WC_SLACK_INFO& info) const override
    {
        const auto it = m_wc.find(node);
        if (it == m_wc.end()) return false;
        info = it->second;
        return true;
    }
    // Takes the front of get_all_edges, so the worst edge and the full list cannot disagree on
    // filtering or ties. With no candidate it returns a null edge paired with MAX_SLACK.
    EDGE_SLACK get_worst_edge(const TDB_NODE* node, int direction, bool skipped, unsigned int sct, int requirement,
                              bool setup) const override
    {
        const EDGE_SLACK_LIST all = get_all_edges(node, direction, skipped, sct, requirement, setup);
        return all.empty() ? EDGE_SLACK{nullptr, RTM_SLACK::MAX_SLACK} : all.front();
    }
    // Direction 0 reads the node's fanouts, any other value its synchronous fanins. The clock
    // transfer and requirement are unnamed because they do not filter here.
    EDGE_SLACK_LIST get_all_edges(const TDB_NODE* node, int direction, bool skipped, unsigned int, int,
                                  bool setup) const override
    {
        EDGE_SLACK_LIST list;
        const auto& slacks = setup ? m_setup : m_hold;
        for (TDB_EDGE_ITER it = direction == 0 ? node->begin_fanout() : node->begin_synch_edges();
             it != TDB_NODE::end_edges(); ++it) {
            const auto s = slacks.find(*it);
            // An edge passes when its presence in m_skipped equals the requested skip state, so
            // marking an edge skipped removes it from the ordinary search and adds it to the
            // skipped one. A slack of exactly MAX_SLACK counts as no slack.
            if (s == slacks.end() || (m_skipped.count(*it) != 0) != skipped || !(s->second < RTM_SLACK::MAX_SLACK))
                continue;
            list.emplace_back(*it, s->second);
        }
        // Ascending slack puts the worst edge first. Equal slacks are ordered by edge id, since
        // std::sort is not stable and the expected paths would otherwise depend on how ties happen
        // to fall.
        std::sort(list.begin(), list.end(), [](const EDGE_SLACK& a, const EDGE_SLACK& b) {
            if (a.second < b.second) return true;
            if (b.second < a.second) return false;
            return a.first->get_id() < b.first->get_id();
        });
        return list;
    }

    // The tests write these containers directly. An edge in neither slack map is invisible to both
    // searches, and m_skipped applies to setup and hold together.
    std::map<const TDB_EDGE*, RTM_SLACK> m_setup;
    std::map<const TDB_EDGE*, RTM_SLACK> m_hold;
    std::set<const TDB_EDGE*> m_skipped;
    std::map<const TDB_NODE*, WC_SLACK_INFO> m_wc;
};

// The clock-transfer view's part check_kill_slot reads: one clock transfer
// (clock 0 to clock 0) in one super clock transfer with the given worst slack.
class L_COMMON : public RTM_COMMON_TIMING_ANALYSIS
{
public:
    // Registers the one clock transfer, then fills both slack vectors with a single entry for it.
    explicit L_COMMON(RTM_SLACK wc)
    {
        bool found = false;
        m_rtm_domain_mgr.find_or_create_ct_index(0, 0, found);
        // A one-element disjoint set leaves the single clock transfer in a group of its own.
        m_rtm_domain_mgr.finalize_super_ct_sets(DISJOINT_SETS(1));
        // The adjusted and the original worst slack get the same value, so the outcome does not
        // depend on which of the two is consulted.
        m_adjusted_wc_slack_vec_per_ct = RTM_SLACK_VEC(1, wc);
        m_original_wc_slack_vec_per_ct = RTM_SLACK_VEC(1, wc);
    }
    // From here on the overrides leave their output lists untouched or return zero or empty
    // results; the data of this view is held in the domain manager and the two slack vectors.
    void get_ct_id_list(const TDB_EDGE*, CT_LIST&) const override {}
    void get_ct_id_list(const RTM_EDGE*, CT_LIST&) const override {}
    void set_obtain_ct_data() override {}
    int get_wc_slack(const TDB_EDGE*, bool) const override { return 0; }
    void get_cts_for_node(const TDB_NODE*, CT_LIST&, DIRECTION) const override {}
    void get_cts_for_node(const RTM_NODE*, CT_LIST&, DIRECTION) const override {}
    EDGE_REQS get_edge_reqs(const TDB_EDGE*) const override { return {}; }
    EDGE_REQS get_edge_reqs(const RTM_EDGE*) const override { return {}; }
};

// Environment variable that tells a child process it is the child. The parent passes the same name
// when it starts the run and when it asks which side it is on.
constexpr const char* l_child_env = "RTM_TIMING_ANALYSIS_PATHS_CHILD";

// A hand-built host netlist with the slot model over it, a one-corner
// manager and an analysis bound to them.
class RtmTimingAnalysisPaths : public ::testing::Test, protected RTM_TEST_HOST_NETLIST, protected RTM_TEST_BUILD_INPUTS
{
protected:
    // m_state is declared ahead of m_ta and so is already constructed when the analysis takes it.
    // Moving the members around would break that.
    RtmTimingAnalysisPaths() : m_corners(nullptr, true, nullptr), m_ta(m_state, nullptr)
    {
        m_cap = std::make_unique<RTM_NODE_CAPACITY_TORVEX10>(nullptr, nullptr);
        // A static, hence shared by the whole process: each fixture sets it to match its own
        // corner manager, whatever an earlier test left there.
        MC_MICRO_DELAYS::s_num_corners = m_corners.get_num_corners();
        // Starts with an empty message log, so that rtm_logged_containing answers for this test's
        // messages.
        msg_clear_records();
    }
    ~RtmTimingAnalysisPaths() override
    {
        // The constraint graph was built on raw pointers to the dual graph, the don't-touch
        // manager and the slot manager. It is destroyed here, before those inputs are released,
        // and not left to member destruction, which runs after this body.
        m_graph.reset();
        release_build_inputs();
        m_rtm.reset();
    }

    // An edge with a maximum delay and a setup slack.
    TDB_EDGE* timed(TDB_NODE* s, TDB_NODE* d, int delay, int slack = -10,
                    TDB_EDGE_FANIN_TYPE t = TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB)
    {
        TDB_EDGE* e = edge(s, d, t);
        // Maximum delays stand in the first and third place and minimum ones in the second and
        // fourth. A delay of 20 is stored as 20, 10, 20, 10.
        e->set_4_delays(delay, delay / 2, delay, delay / 2, m_tdb.get_corner(0));
        m_ta.m_setup[e] = RTM_SLACK(slack, 1000);
        return e;
    }
    // a.reg -> a.q -> l.in -> l.out -> b.d -> b.reg, delays 1 .. 5 (x10).
    void setup_chain()
    {
        m_a = ff("a");
        m_l = lut("l");
        m_b = ff("b");
        // ff() and lut() made the inner edges; give them delays and slacks.
        for (TDB_NODE* n : {m_a.reg, m_l.in, m_b.d}) {
            TDB_EDGE* e = *n->begin_fanout();
            // Gives 10 to a.reg -> a.q, 30 to l.in -> l.out and 50 to b.d -> b.reg. With the 20
            // and 40 added below, the running sums along the chain are 10, 30, 60, 100 and 150.
            e->set_4_delays(n == m_a.reg ? 10 : n == m_l.in ? 30 : 50, 0, 0, 0, m_tdb.get_corner(0));
            m_ta.m_setup[e] = RTM_SLACK(-10, 1000);
        }
        timed(m_a.q, m_l.in, 20);
        timed(m_l.out, m_b.d, 40);
    }
    // The host netlist, its view, corners, slot manager and dual graph.
    TA::COMPONENTS components()
    {
        // Holds what both bindings have in common. bind() adds the skip and don't-touch managers,
        // dual_graph() adds the constraint graph, and each supplies the retiming netlist in its
        // own way.
        TA::COMPONENTS c;
        c.m_tdb_netlist = &m_tdb;
        c.m_rnl_netlist = &m_view;
        c.m_corner_mgr = &m_corners;
        c.m_drix_slot_mgr = m_mgr.get();
        c.m_dual_graph = m_rdg.get();
        return c;
    }
    // Classifies the netlist and binds the analysis (with a retiming
    // netlist mirrored from the host one when asked).
    void bind(bool with_rtm_netlist)
    {
        // Comes before components(), which takes raw pointers to the slot manager and the dual
        // graph. Call bind() once the netlist is built, since classification covers what exists at
        // this point.
        make_build_inputs(&m_view, &m_tdb, &m_atoms);
        TA::COMPONENTS c = components();
        c.m_skip = m_skip.get();
        c.m_dont_touch_mgr = m_dt.get();
        if (with_rtm_netlist) {
            m_rtm = std::make_unique<RTM_NETLIST>(&m_corners, nullptr);
            // Mirrors the host netlist as it stands now. A host edge created later has no
            // counterpart, which some of the routed tests rely on.
            m_rtm->initialize(&m_tdb);
            c.m_rtm_netlist = m_rtm.get();
        }
        m_ta.bind_components(c);
    }
    // Dual-graph edges for the slots of the keepers (capacity each), the
    // host node 0 and one node per side of every slot; and its constraint
    // graph.
    void dual_graph(const std::vector<std::pair<const TDB_NODE*, int>>& keepers)
    {
        // Created first so that the host node gets id 0. The slot of keeper e then has nodes 2e+1
        // and 2e+2: keeper 0 gets 1 and 2, keeper 1 gets 3 and 4.
        m_rdg->create_host_node();
        std::vector<unsigned int> none;
        for (unsigned int e = 0; e < keepers.size(); ++e)
            m_rdg->create_edge(rtm_test_slot_params(slot_of(keepers[e].first), 0, keepers[e].second));
        // The nodes refer to edges by index, so all edges are created before this loop. The first
        // node of a pair has the slot's edge going out and is its source side; the second has it
        // coming in and is its destination side.
        for (unsigned int e = 0; e < keepers.size(); ++e) {
            m_rdg->create_node(none, {e});
            m_rdg->create_node({e}, none);
        }
        m_rdg->finalize_edges();
        // Built after the edges are finalized, over the finished dual graph. bind() must have run
        // before, as the slot manager is dereferenced here.
        m_graph = std::make_unique<RTM_CONSTRAINT_GRAPH>(m_rdg.get(), m_dt.get(), &m_info, nullptr, *m_mgr, nullptr);
        TA::COMPONENTS c = components();
        c.m_constraint_graph = m_graph.get();
        // Null when bind() was called without a retiming netlist.
        c.m_rtm_netlist = m_rtm.get();
        m_ta.bind_components(c);
    }

    // A template because the host and the retiming history are different types that both carry
    // m_delay.
    template <class HISTORY>
    static std::vector<int> delays(const HISTORY& h)
    {
        std::vector<int> out;
        for (const auto& e : h) out.push_back(e.m_delay);
        return out;
    }
    static std::vector<const TDB_NODE*> nodes(const TA::TDB_HISTORY& h)
    {
        std::vector<const TDB_NODE*> out;
        for (const auto& e : h) out.push_back(e.m_node);
        return out;
    }

    RTM_FLOW_STATE m_state;
    RTM_CORNER_MGR m_corners;
    L_ANALYSIS m_ta;
    // Stays null until bind(true).
    std::unique_ptr<RTM_NETLIST> m_rtm;
    RBF_EDGE_INFO_MGR m_info;
    std::unique_ptr<RTM_CONSTRAINT_GRAPH> m_graph;
    FF m_a, m_b;
    LUT m_l;
};

// ---------------------------------------------------------------------------
// Setup walks
// ---------------------------------------------------------------------------

TEST_F(RtmTimingAnalysisPaths, TimingNetlistWalkRecordsEveryNodeBeforeTheEnd)
{
    // The chain has to be complete before bind(), which classifies its nodes.
    setup_chain();
    bind(false);
    TA::TDB_HISTORY h;
    TA::ATOM_LIST atoms;
    // Forward from a's register: the path ends on b's data input edge.
    const TDB_EDGE* first = *m_a.reg->begin_fanout();
    const TDB_EDGE* last = m_ta.get_worst_setup_path_with_tdb_netlist(m_a.reg, 0, 0, 1000, first, h, 3, atoms);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->get_dst_node(), m_b.reg);
    // Both registers are absent: the start node gets no entry, and the end is reported through the
    // returned edge instead.
    EXPECT_EQ(nodes(h), (std::vector<const TDB_NODE*>{m_a.q, m_l.in, m_l.out, m_b.d}));
    // Each entry is the delay summed up to its node: 10, 10+20, 30+30, 60+40. The final 50 into
    // b.reg belongs to the returned edge and is in no entry.
    EXPECT_EQ(delays(h), (std::vector<int>{10, 30, 60, 100}));
    // The register count handed in is copied to each entry and does not grow along the way.
    for (const auto& e : h) EXPECT_EQ(e.m_num_reg, 3);

    // Backward from b's register through synchronous fanins only.
    h.clear();
    const TDB_EDGE* into_b = *m_b.reg->begin_synch_edges();
    last = m_ta.get_worst_setup_path_with_tdb_netlist(m_b.reg, 1, 0, 1000, into_b, h, 0, atoms);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->get_src_node(), m_a.reg);
    EXPECT_EQ(nodes(h), (std::vector<const TDB_NODE*>{m_b.d, m_l.out, m_l.in, m_a.q}));
    // The same edges summed from the other end: 50, 50+40, 90+30, 120+20. This time the 10 of
    // a.reg -> a.q is left to the returned edge.
    EXPECT_EQ(delays(h), (std::vector<int>{50, 90, 120, 140}));

    // A node without a candidate edge is a dead end.
    m_ta.m_setup.erase(*m_l.in->begin_fanout());
    h.clear();
    EXPECT_EQ(m_ta.get_worst_setup_path_with_tdb_netlist(m_a.reg, 0, 0, 1000, first, h, 0, atoms), nullptr);
    // The entries made before the dead end, a.q and l.in, stay in the history. A null result
    // therefore does not mean an empty history.
    EXPECT_EQ(h.size(), 2u);
}

TEST_F(RtmTimingAnalysisPaths, WorstEdgeIsFollowedAndTheEndAtomIsStillOffered)
{
    // r1 -> x, x fans out to r2 (slack -5) and to a DSP register (slack -50).
    TDB_NODE* r1 = node("r1", TDB_NODE_FLAG_REG);
    TDB_NODE* x = node("x");
    TDB_NODE* r2 = node("r2", TDB_NODE_FLAG_REG);
    CDB_ATOM_NODE* dsp = m_atoms.create_atom(CDB_ATOM_KIND_DSP, "dsp");
    TDB_NODE* m = cell_node(dsp, "m", TDB_NODE_FLAG_REG);
    // The first edge is given by the caller, so the choice between slacks begins at x.
    TDB_EDGE* first = timed(r1, x, 7);
    // This edge also ends on a register, so reaching an end does not decide the matter; the
    // smaller slack of -50 has to win over -5.
    timed(x, r2, 1, -5);
    TDB_EDGE* to_dsp = timed(x, m, 2, -50);
    bind(false);

    TA::TDB_HISTORY h;
    TA::ATOM_LIST atoms;
    EXPECT_EQ(m_ta.get_worst_setup_path_with_tdb_netlist(r1, 0, 0, 1000, first, h, 0, atoms), to_dsp);
    // The path stops at the DSP register, yet the atom that owns it is still added to the list.
    EXPECT_EQ(atoms, (TA::ATOM_LIST{dsp}));
    ASSERT_EQ(h.size(), 1u);
    // The count on x's entry does not include the end atom, although that atom is in the list.
    EXPECT_EQ(h[0].m_num_skyhopable_atoms, 0u);

    // A first edge into a timing node: returned at once, no history.
    h.clear();
    atoms.clear();
    // The starting edge already ends on a register, so there is no intermediate node to record.
    EXPECT_EQ(m_ta.get_worst_setup_path_with_tdb_netlist(x, 0, 0, 1000, to_dsp, h, 0, atoms), to_dsp);
    EXPECT_TRUE(h.empty());
    EXPECT_EQ(atoms, (TA::ATOM_LIST{dsp}));
}

TEST_F(RtmTimingAnalysisPaths, BothWalksAgreeWhenEveryConnectionIsMapped)
{
    // No routing elements are involved, so each host edge has a mirrored retiming edge and neither
    // walk needs to resolve a chain.
    setup_chain();
    bind(true);
    TA::TDB_HISTORY tdb_history;
    TA::RTM_HISTORY rtm_history;
    TA::ATOM_LIST atoms;
    const TDB_EDGE* first = *m_a.reg->begin_fanout();
    const TDB_EDGE* tdb_last =
        m_ta.get_worst_setup_path_with_tdb_netlist(m_a.reg, 0, 0, 1000, first, tdb_history, 0, atoms);
    const RTM_EDGE* rtm_last =
        m_ta.get_worst_setup_path_with_rtm_netlist(m_a.reg, 0, 0, 1000, first, rtm_history, 0, atoms);
    ASSERT_NE(rtm_last, nullptr);
    // The two walks return edges of different netlists. They agree when the mirror maps the host
    // edge to the retiming one.
    EXPECT_EQ(rtm_last, m_rtm->rtm_edge_from_tdb_edge(tdb_last));
    // The histories are compared with this option switched on for the rest of the test.
    SCOPED_OPTION<decltype(CFG::RTM_NETLIST_TEST_COMPARE)> compare(CFG::RTM_NETLIST_TEST_COMPARE, true);
    EXPECT_TRUE(TA::compare_constraint_history_vec(tdb_history, rtm_history, &m_tdb, m_rtm.get(), &m_view));
}

// r -> h1 -> h2 -> s on the host, where the retiming netlist holds the
// routed connection as its own routing-element nodes e1, e2 (same gids).
class RtmTimingAnalysisRoutedPaths : public RtmTimingAnalysisPaths
{
protected:
    void SetUp() override
    {
        m_r = node("r", TDB_NODE_FLAG_REG);
        m_h1 = node("h1");
        m_h2 = node("h2");
        m_s = node("s", TDB_NODE_FLAG_REG);
        // The gids are the link between the two netlists: the host nodes are registered under them
        // here, and the retiming nodes made below carry the same numbers.
        m_gid1 = m_device.add_routing_element(1, 0, DEV_RE_KIND_WIRE, false);
        m_gid2 = m_device.add_routing_element(1, 1, DEV_RE_KIND_WIRE, false);
        m_tdb.register_node_with_re_gid(m_h1, m_gid1);
        m_tdb.register_node_with_re_gid(m_h2, m_gid2);
        m_first = timed(m_r, m_h1, 10);
        timed(m_h1, m_h2, 20);
        // Marked synchronous because it enters a register. A backward search from s reads
        // synchronous fanins and would otherwise not find it.
        timed(m_h2, m_s, 30, -10, SYN);
        bind(true);
        // Replace the mirrored h1, h2 by retiming-only nodes.
        RTM_NETLIST& nl = *m_rtm;
        for (TDB_NODE* h : {m_h1, m_h2}) {
            RTM_NODE* n = nl.rtm_node_from_tdb_node(h);
            // Edges come off on both sides before the node itself is removed, so r and s keep no
            // mirrored edge to a node that is gone. Afterwards the host edges r -> h1, h1 -> h2
            // and h2 -> s have no counterpart.
            nl.remove_fanouts(n);
            nl.remove_synch_edges(n);
            nl.remove_node_from_netlist(n);
        }
        // Created without a host node or atom, so the gid is what relates e1 to h1, and e2 to h2.
        m_e1 = nl.create_node(nullptr, nullptr, m_gid1);
        m_e2 = nl.create_node(nullptr, nullptr, m_gid2);
        RTM_NODE* r = nl.rtm_node_from_tdb_node(m_r);
        RTM_NODE* s = nl.rtm_node_from_tdb_node(m_s);
        m_chain = {re_edge(r, m_e1, 10), re_edge(m_e1, m_e2, 20), re_edge(m_e2, s, 30)};
        // Matches the type of the host edge into s. Chains are traced back through synchronous
        // fanins at a register, so with another type the search from s would not enter this one.
        m_chain.back()->set_fanin_type(SYN);
    }
    RTM_EDGE* re_edge(RTM_NODE* s, RTM_NODE* d, int delay)
    {
        RTM_EDGE* e = m_rtm->create_edge(s, d, -1);
        // Storage for the edge's delays is allocated before set_4_delays writes to it.
        m_rtm->allocate_internal_delays(e->get_id());
        e->set_4_delays(delay, 0, delay, 0, 0, m_rtm.get());
        return e;
    }

    TDB_NODE* m_r = nullptr;
    TDB_NODE* m_h1 = nullptr;
    TDB_NODE* m_h2 = nullptr;
    TDB_NODE* m_s = nullptr;
    unsigned int m_gid1 = 0, m_gid2 = 0;
    TDB_EDGE* m_first = nullptr;
    RTM_NODE* m_e1 = nullptr;
    RTM_NODE* m_e2 = nullptr;
    // In order from r to s, so front() leaves r and back() enters s.
    std::vector<RTM_EDGE*> m_chain;
};

TEST_F(RtmTimingAnalysisRoutedPaths, UnmappedConnectionIsResolvedIntoItsChain)
{
    TA::RTM_HISTORY rtm_history;
    TA::TDB_HISTORY tdb_history;
    TA::ATOM_LIST atoms;
    // The host edge r -> h1 has no mirrored edge, so the walk moves on to the next host node that
    // has a counterpart, s, and fills in the retiming edges between r and s.
    const RTM_EDGE* last = m_ta.get_worst_setup_path_with_rtm_netlist(m_r, 0, 0, 1000, m_first, rtm_history, 2, atoms);
    EXPECT_EQ(last, m_chain.back());
    ASSERT_EQ(rtm_history.size(), 2u);
    EXPECT_EQ(rtm_history[0].m_node, m_e1);
    EXPECT_EQ(rtm_history[1].m_node, m_e2);
    // 10 into e1 and 10+20 into e2. The 30 into s belongs to the returned edge.
    EXPECT_EQ(delays(rtm_history), (std::vector<int>{10, 30}));
    EXPECT_EQ(rtm_history[1].m_num_reg, 2);

    // The host walk passes h1 and h2; they map to e1 and e2 by gid.
    m_ta.get_worst_setup_path_with_tdb_netlist(m_r, 0, 0, 1000, m_first, tdb_history, 2, atoms);
    SCOPED_OPTION<decltype(CFG::RTM_NETLIST_TEST_COMPARE)> compare(CFG::RTM_NETLIST_TEST_COMPARE, true);
    EXPECT_TRUE(TA::compare_constraint_history_vec(tdb_history, rtm_history, &m_tdb, m_rtm.get(), &m_view));
    // Changes the second host entry from 30 to 31: a difference of one is enough to fail the
    // comparison, and the message names the entry by its index from 0.
    tdb_history[1].m_delay += 1;
    EXPECT_FALSE(TA::compare_constraint_history_vec(tdb_history, rtm_history, &m_tdb, m_rtm.get(), &m_view));
    EXPECT_TRUE(rtm_logged_containing("History mismatch on entry 1"));

    // Backward from s: the same chain edges, the history the other way.
    rtm_history.clear();
    const TDB_EDGE* into_s = *m_s->begin_synch_edges();
    last = m_ta.get_worst_setup_path_with_rtm_netlist(m_s, 1, 0, 1000, into_s, rtm_history, 0, atoms);
    // Going backward, the edge that reaches the end is the one leaving r, the first of the chain.
    EXPECT_EQ(last, m_chain.front());
    ASSERT_EQ(rtm_history.size(), 2u);
    EXPECT_EQ(rtm_history[0].m_node, m_e2);
    EXPECT_EQ(rtm_history[1].m_node, m_e1);
}

TEST_F(RtmTimingAnalysisRoutedPaths, ChainsRunFromTheCurrentNodeInBothDirections)
{
    const RTM_NODE* r = m_rtm->rtm_node_from_tdb_node(m_r);
    const RTM_NODE* s = m_rtm->rtm_node_from_tdb_node(m_s);
    // The arguments are the current node, the node to reach and the direction. With direction 0
    // the second node is the downstream one, with direction 1 the first.
    const std::vector<const RTM_EDGE*> forward = TA::get_rtm_re_edges(r, s, 0, m_rtm.get());
    const std::vector<const RTM_EDGE*> backward = TA::get_rtm_re_edges(s, r, 1, m_rtm.get());
    EXPECT_EQ(forward, (std::vector<const RTM_EDGE*>{m_chain[0], m_chain[1], m_chain[2]}));
    // Both calls find the same three edges; the result is ordered as met from the current node,
    // hence reversed here.
    EXPECT_EQ(backward, (std::vector<const RTM_EDGE*>{m_chain[2], m_chain[1], m_chain[0]}));

    // A register downstream follows only its synchronous fanins: a clock
    // fanin from r is never a way back.
    RTM_NODE* ck = m_rtm->create_node(nullptr, nullptr, DEV_ILLEGAL_GLOBAL_ID);
    RTM_EDGE* clock = m_rtm->create_edge(ck, const_cast<RTM_NODE*>(s), -1);
    clock->set_fanin_type(CLK);
    m_rtm->create_edge(const_cast<RTM_NODE*>(r), ck, -1);
    // The detour r -> ck -> s has two edges, so a size of 3 shows that the chain over e1 and e2
    // was taken.
    EXPECT_EQ(TA::get_rtm_re_edges(r, s, 0, m_rtm.get()).size(), 3u);

    // A downstream node without fanins that is not the upstream node.
    EXPECT_EQ(internal_error_text([&] { TA::get_rtm_re_edges(s, r, 0, m_rtm.get()); }),
              "hit r instead of s while traversing backward from r");
}

TEST_F(RtmTimingAnalysisRoutedPaths, ForbiddenChainEdgesDropThePathOrItsRetimingEdge)
{
    // One flagged edge in the middle of the chain is enough: with the expand option off, the whole
    // result is empty and not a shortened chain.
    m_chain[1]->add_flags(TDB_EDGE_FLAG_SCC);
    SCOPED_OPTION<decltype(CFG::RTM_NETLIST_EXPAND_TDB_RES)> expand(CFG::RTM_NETLIST_EXPAND_TDB_RES, false);
    const RTM_NODE* r = m_rtm->rtm_node_from_tdb_node(m_r);
    const RTM_NODE* s = m_rtm->rtm_node_from_tdb_node(m_s);
    EXPECT_TRUE(TA::get_rtm_re_edges(r, s, 0, m_rtm.get()).empty());

    // The direct host edge r -> s stands for the chain: the end is reached,
    // but without a retiming edge.
    m_ta.m_setup.clear();
    // Created after bind(), so it has no mirrored edge. Its delay of 60 equals the 10+20+30 of the
    // chain, and after the clear it is the one candidate left.
    TDB_EDGE* direct = timed(m_r, m_s, 60, -20, SYN);
    TA::RTM_HISTORY h;
    TA::ATOM_LIST atoms;
    // Null has two meanings for a caller: a dead end, or as here an end that was reached without a
    // retiming edge to return. The logged message marks the second case.
    EXPECT_EQ(m_ta.get_worst_setup_path_with_rtm_netlist(m_r, 0, 0, 1000, direct, h, 0, atoms), nullptr);
    EXPECT_TRUE(h.empty());
    EXPECT_TRUE(rtm_logged_containing("Couldn't get rtm re edges between r and s"));
    // Flag bit 1 walks the edge plainly, without looking for a chain.
    direct->add_flags(0x2u);
    // Removes the message of the previous walk, which would otherwise make the last check fail.
    msg_clear_records();
    EXPECT_EQ(m_ta.get_worst_setup_path_with_rtm_netlist(m_r, 0, 0, 1000, direct, h, 0, atoms), nullptr);
    EXPECT_FALSE(rtm_logged_containing("Couldn't get rtm re edges"));
}

TEST_F(RtmTimingAnalysisRoutedPaths, NextNodeWithACounterpartFollowsTheWorstEdges)
{
    // r has a counterpart itself and is returned without a step. h1 and h2 lost theirs in SetUp,
    // so the search goes h1 -> h2 -> s forward and h2 -> h1 -> r backward.
    EXPECT_EQ(m_ta.get_next_non_re_worst_endpoint(m_r, 0, 0, 1000, true, m_rtm.get()), m_r);
    EXPECT_EQ(m_ta.get_next_non_re_worst_endpoint(m_h1, 0, 0, 1000, true, m_rtm.get()), m_s);
    EXPECT_EQ(m_ta.get_next_non_re_worst_endpoint(m_h2, 1, 0, 1000, true, m_rtm.get()), m_r);
    // Hold slacks are asked for when setup is false: none here.
    EXPECT_EQ(m_ta.get_next_non_re_worst_endpoint(m_h1, 0, 0, 1000, false, m_rtm.get()), nullptr);
}

// ---------------------------------------------------------------------------
// Self-timing constraint
// ---------------------------------------------------------------------------

TEST_F(RtmTimingAnalysisPaths, SelfTimingArcOnTheSearchedSideOfTheSlot)
{
    setup_chain();
    bind(false);
    // Only a's slot is in the dual graph: node 1 is its source side and node 2 its destination
    // side.
    dual_graph({{m_a.reg, 1}});
    // The edge runs from a.reg to a.q. What matters to the step is its skip state, which the test
    // sets by hand.
    TDB_EDGE* loop = *m_a.reg->begin_fanout();

    // No skipped edge: nothing.
    m_ta.add_self_timing_constraints(m_a.reg, 0, 0, 1000);
    EXPECT_EQ(m_graph->find_edge_by_type(1, 1, RBF_EDGE::SETUP, 0), nullptr);

    // From now on the edge answers requests for skipped edges and no longer those for ordinary
    // ones.
    m_ta.m_skipped.insert(loop);
    m_ta.m_setup[loop] = RTM_SLACK(-30, 900);
    m_ta.add_self_timing_constraints(m_a.reg, 0, 0, 1000);
    const RBF_EDGE* arc = m_graph->find_edge_by_type(1, 1, RBF_EDGE::SETUP, 0);
    ASSERT_NE(arc, nullptr);
    // The arc goes from the slot's node to itself with weight -1 and takes over the slack of the
    // skipped edge, here the -30 over 900 set above.
    EXPECT_EQ(arc->get_weight(), -1);
    EXPECT_EQ(arc->get_slack(), RTM_SLACK(-30, 900));
    // Backward the arc sits on the slot's destination node.
    m_ta.m_skipped.insert(*m_a.reg->begin_synch_edges());
    m_ta.m_setup[*m_a.reg->begin_synch_edges()] = RTM_SLACK(-40, 900);
    m_ta.add_self_timing_constraints(m_a.reg, 1, 0, 1000);
    EXPECT_NE(m_graph->find_edge_by_type(2, 2, RBF_EDGE::SETUP, 0), nullptr);

    // b's slot has no dual-graph edge: nothing, and no error.
    TDB_EDGE* b_loop = *m_b.reg->begin_fanout();
    m_ta.m_skipped.insert(b_loop);
    m_ta.m_setup[b_loop] = RTM_SLACK(-30, 900);
    m_ta.add_self_timing_constraints(m_b.reg, 0, 0, 1000);
    // The dual graph has nodes 0 to 2. Number 3 is what b's source side would have had as the
    // second keeper.
    EXPECT_EQ(m_graph->find_edge_by_type(3, 3, RBF_EDGE::SETUP, 0), nullptr);
}

// ---------------------------------------------------------------------------
// Hold path, notes and victim
// ---------------------------------------------------------------------------

// a.reg -> a.q -> bypassed FF (d, mid, q) [-> second bypassed FF] -> re ->
// b.d -> b.reg, hold slacks falling along the path.
class RtmTimingAnalysisHold : public RtmTimingAnalysisPaths
{
protected:
    struct BYPASSED
    {
        TDB_NODE* d;
        TDB_NODE* mid;
        TDB_NODE* q;
    };
    // Builds a flip-flop atom whose data passes straight through d -> mid -> q. None of the three
    // nodes has the register flag, so unlike the register of ff() they are not keepers.
    BYPASSED bypassed(const std::string& name)
    {
        CDB_ATOM_NODE* atom = m_atoms.create_atom(CDB_ATOM_KIND_FF, name);
        atom->set_param("bypassed", "true");
        atom->set_modifiable(true);
        atom->set_location_index(0);
        BYPASSED b{cell_node(atom, "d", 0), cell_node(atom, "mid", 0), cell_node(atom, "q", 0)};
        // d and q are tied to the atom's data input and register output. mid has no terminal, and
        // it is the node the walk reports for this atom.
        m_tdb.set_node_iterm(b.d, m_atoms.add_iterm(atom, DB_IPORT_D, 0, "d"));
        m_tdb.set_node_oterm(b.q, m_atoms.add_oterm(atom, DB_OPORT_REG_OUT, 0, "q"));
        hold(b.d, b.mid);
        hold(b.mid, b.q);
        return b;
    }
    TDB_EDGE* hold(TDB_NODE* s, TDB_NODE* d, TDB_EDGE_FANIN_TYPE t = TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB)
    {
        TDB_EDGE* e = edge(s, d, t);
        // Slacks fall in order of creation, not of position. With one bypassed flip-flop the path
        // reads 0, -3, -1, -2, -4, -5, -6, because the inner edges are made before the one leading
        // into d.
        m_ta.m_hold[e] = RTM_SLACK(m_next_hold_slack--, 1000);
        return e;
    }
    void build(int num_bypassed, int re_capacity)
    {
        m_a = ff("a");
        m_b = ff("b");
        // ff() made this edge without a slack, so it is added by hand and takes the first value,
        // 0.
        m_ta.m_hold[*m_a.reg->begin_fanout()] = RTM_SLACK(m_next_hold_slack--, 1000);
        TDB_NODE* prev = m_a.q;
        for (int i = 0; i < num_bypassed; ++i) {
            m_bypassed.push_back(bypassed("byp" + std::to_string(i)));
            hold(prev, m_bypassed.back().d);
            prev = m_bypassed.back().q;
        }
        m_re = re_site("re");
        hold(prev, m_re);
        hold(m_re, m_b.d);
        // The inner edge of b, also made by ff(), completes the path; without a slack here the
        // walk would end at b.d.
        m_ta.m_hold[*m_b.d->begin_fanout()] = RTM_SLACK(m_next_hold_slack--, 1000);
        bind(false);
        // The capacity given for the routing-element site decides whether the walk notes it as a
        // multi-register site. b has no slot in the dual graph.
        dual_graph({{m_a.reg, 1}, {m_re, re_capacity}});
    }
    // The notes go into the fixture's members, to be read after the call. The default limit of 100
    // is above the slacks build() hands out, so the slack assertion stays quiet.
    const TDB_NODE* walk(int slack_limit = 100)
    {
        return m_ta.get_worst_hold_path(m_a.reg, 0, 0, 1000, *m_a.reg->begin_fanout(), slack_limit, m_ff, m_free_ff,
                                        m_multi, m_more);
    }

    int m_next_hold_slack = 0;
    std::vector<BYPASSED> m_bypassed;
    TDB_NODE* m_re = nullptr;
    const TDB_NODE* m_ff = nullptr;
    const TDB_NODE* m_free_ff = nullptr;
    const TDB_NODE* m_multi = nullptr;
    bool m_more = true;
};

TEST_F(RtmTimingAnalysisHold, WalkNotesBypassedAndMultiRegisterSites)
{
    build(2, 2);
    EXPECT_EQ(walk(), m_b.reg);
    // The first of the two bypassed flip-flops is the one kept; the second shows up as m_more
    // being true.
    EXPECT_EQ(m_ff, m_bypassed[0].mid);
    EXPECT_TRUE(m_more);
    EXPECT_EQ(m_free_ff, nullptr);
    // Noted because its capacity is 2. With capacity 1, as in the next test, the pointer stays
    // null.
    EXPECT_EQ(m_multi, m_re);

    // A dead end clears and returns null.
    m_ta.m_hold.erase(*m_re->begin_fanout());
    EXPECT_EQ(walk(), nullptr);
}

TEST_F(RtmTimingAnalysisHold, OneBypassedFfAndACapacityOneSite)
{
    build(1, 1);
    EXPECT_EQ(walk(), m_b.reg);
    EXPECT_EQ(m_ff, m_bypassed[0].mid);
    // m_more starts out true in the fixture, so false here is a value the walk has written.
    EXPECT_FALSE(m_more);
    EXPECT_EQ(m_multi, nullptr);
    // A host keeper of FF type is no bypassed FF.
    EXPECT_EQ(internal_error_text([&] { m_ta.check_for_bypassed_ff(m_a.reg, m_ff, m_free_ff, m_multi, m_more); }),
              "!curr_node->is_keeper()");
}

TEST_F(RtmTimingAnalysisHold, RisingForwardSlackIsADeveloperAssertion)
{
    build(0, 1);
    // Replaces the slack on re -> b.d with 500, far above the limit of 50 passed to the walk
    // below.
    m_ta.m_hold[*m_re->begin_fanout()] = RTM_SLACK(500, 1000);
    const std::string text = internal_error_text([&] { walk(50); });
    // rfind with position 0 tests for a prefix. The edge's own text, which follows it, is left
    // open.
    EXPECT_EQ(text.rfind("slack (dir forward) on edge ", 0), 0u) << text;
    EXPECT_NE(text.find(" 500 > slack 50 on 2:a|reg"), std::string::npos) << text;
}

// check_kill_slot over a routing-element slot (src) and a flip-flop or
// second routing-element slot (dst).
class RtmTimingAnalysisKill : public RtmTimingAnalysisHold
{
protected:
    void SetUp() override
    {
        m_a = ff("a");
        m_re = re_site("re");
        m_re2 = re_site("re2");
        bind(false);
        // The keepers' order fixes the edge indices: 0 is a, 1 is re and 2 is re2. Later tests
        // change capacities through these numbers.
        dual_graph({{m_a.reg, 1}, {m_re, 1}, {m_re2, 1}});
        m_common = std::make_unique<L_COMMON>(RTM_SLACK(-100, 1000));
        m_ta.m_common_timing_analysis = m_common.get();
    }
    // The view belongs to this derived fixture and is destroyed before the analysis in the base
    // fixture, so the pointer is taken back first.
    void TearDown() override { m_ta.m_common_timing_analysis = nullptr; }
    RTM_DRIX_SLOT slot(const TDB_NODE* n) { return RTM_DRIX_SLOT(RTM_DRIX_NODE_TRAIT_KEEPER, RNL_NODE_P(n), *m_mgr); }
    void wc(const TDB_NODE* n, int slack)
    {
        TA::WC_SLACK_INFO info;
        // Clock 0 to clock 0 is the one transfer that L_COMMON registers, so its worst slack of
        // -100 over 1000 applies to these records.
        info.m_src_clock_id = 0;
        info.m_dst_clock_id = 0;
        info.m_slack = RTM_SLACK(slack, 1000);
        m_ta.m_wc[n] = info;
    }
    // -1: no kill; else the slot id both arguments name.
    int kill(const TDB_NODE* src, const TDB_NODE* dst, bool more_ffs)
    {
        // Local copies, because check_kill_slot changes its slot arguments. On a kill both of them
        // must name the victim, which the two checks below confirm.
        RTM_DRIX_SLOT s = slot(src);
        RTM_DRIX_SLOT d = slot(dst);
        if (!m_ta.check_kill_slot(src, s, dst, d, more_ffs)) return -1;
        EXPECT_EQ(s.get_id(), d.get_id());
        EXPECT_EQ(s.get_type(), d.get_type());
        return s.get_id();
    }

    std::unique_ptr<L_COMMON> m_common;
    TDB_NODE* m_re2 = nullptr;
};

TEST_F(RtmTimingAnalysisKill, PolicyOptionsDecideWhetherToKill)
{
    using OPT = decltype(CFG::RTM_HOLD_ALWAYS_ADD_CONSTRAINTS_OVER_FF);
    // Short nodes: (slack - 600) / 1000 above -100 / 1000, i.e. slack > 500.
    struct CASE
    {
        const char* name;
        bool always, never, usually, rarely, short_paths, dest_long;
        bool more_ffs;
        int src_slack, dst_slack;  // 0: no worst-slack data
        bool kill;
    };
    // The rows show the precedence: always beats never, and never beats usually. By the rule
    // above, 900 gives 300/1000 and is short, while 400 gives -200/1000 and is long. Without slack
    // data each policy falls back to its own habit: usually keeps the constraint, rarely kills.
    const CASE cases[] = {
        {"always wins", true, true, true, true, false, false, true, 900, 900, false},
        {"never adds", false, true, true, false, false, false, false, 900, 900, true},
        {"usually, several FFs", false, false, true, false, false, false, true, 0, 0, true},
        {"usually, one FF", false, false, true, false, false, false, false, 900, 900, false},
        {"usually, both short", false, false, true, false, true, false, false, 900, 900, true},
        {"usually, dst long", false, false, true, false, true, false, false, 900, 400, false},
        {"usually, no data", false, false, true, false, true, false, false, 0, 0, false},
        {"rarely, plain", false, false, false, true, false, false, false, 100, 100, true},
        {"rarely, dst short", false, false, false, true, false, true, false, 100, 900, true},
        {"rarely, dst long", false, false, false, true, false, true, false, 900, 400, false},
        {"rarely, no data", false, false, false, true, false, true, false, 0, 0, true},
    };
    for (const CASE& c : cases) {
        // Each row sets all six options, so neither the defaults nor the previous row can
        // influence it.
        SCOPED_OPTION<OPT> a(CFG::RTM_HOLD_ALWAYS_ADD_CONSTRAINTS_OVER_FF, c.always);
        SCOPED_OPTION<OPT> n(CFG::RTM_HOLD_NEVER_ADD_CONSTRAINTS_OVER_FF, c.never);
        SCOPED_OPTION<OPT> u(CFG::RTM_HOLD_USUALLY_ADD_CONSTRAINTS_OVER_FF, c.usually);
        SCOPED_OPTION<OPT> r(CFG::RTM_HOLD_RARELY_ADD_CONSTRAINTS_OVER_FF, c.rarely);
        SCOPED_OPTION<OPT> s(CFG::RTM_HOLD_NO_CONSTRAINTS_OVER_FF_SHORT_PATHS, c.short_paths);
        SCOPED_OPTION<OPT> d(CFG::RTM_HOLD_ADD_CONSTRAINTS_OVER_FF_DEST_LONG_PATHS, c.dest_long);
        // Records of the previous row are dropped; a slack of 0 then leaves the node without one,
        // and get_wc_slack_info returns false for it.
        m_ta.m_wc.clear();
        if (c.src_slack != 0) wc(m_re, c.src_slack);
        if (c.dst_slack != 0) wc(m_a.reg, c.dst_slack);
        // The routing-element source is the victim of every kill.
        EXPECT_EQ(kill(m_re, m_a.reg, c.more_ffs), c.kill ? slot_of(m_re) : -1) << c.name;
    }
    // The loop's options have their earlier values again. Switching this one off leaves no policy
    // selected, which is an internal error and not a silent default.
    SCOPED_OPTION<OPT> u(CFG::RTM_HOLD_USUALLY_ADD_CONSTRAINTS_OVER_FF, false);
    EXPECT_EQ(internal_error_text([&] { kill(m_re, m_a.reg, true); }),
              "Handling of bypassed FF for hold not configured");
}

TEST_F(RtmTimingAnalysisKill, VictimPrefersRoutingRegistersThenTheLargerSetupSlack)
{
    // With this policy each pair of ordinary slots is killed, so the checks below are about the
    // choice of victim alone.
    SCOPED_OPTION<decltype(CFG::RTM_HOLD_NEVER_ADD_CONSTRAINTS_OVER_FF)> never(
        CFG::RTM_HOLD_NEVER_ADD_CONSTRAINTS_OVER_FF, true);
    // The routing register is chosen although it is the destination: a flip-flop's slot is not a
    // possible victim. With a flip-flop on both sides there is nothing to choose, hence the error
    // that follows.
    EXPECT_EQ(kill(m_a.reg, m_re, false), slot_of(m_re));
    EXPECT_EQ(internal_error_text([&] { kill(m_a.reg, m_a.reg, false); }),
              "Neither src nor dest is tesso_reg: a|reg => a|reg");

    // Both routing registers of capacity 1.
    EXPECT_EQ(kill(m_re, m_re2, false), slot_of(m_re));  // no data: the source
    wc(m_re, 200);
    wc(m_re2, 200);
    EXPECT_EQ(kill(m_re, m_re2, false), slot_of(m_re));  // equal: the source
    wc(m_re2, 300);
    EXPECT_EQ(kill(m_re, m_re2, false), slot_of(m_re2));  // larger destination slack
    {
        // The destination still has the larger slack, 300 against 200, so this result comes from
        // the option.
        SCOPED_OPTION<decltype(CFG::RTM_HOLD_ALWAYS_KILL_SRC_SLOT)> src(CFG::RTM_HOLD_ALWAYS_KILL_SRC_SLOT, true);
        EXPECT_EQ(kill(m_re, m_re2, false), slot_of(m_re));
    }
    {
        // Now the source has the larger slack, 200 against 100, and would be the victim without
        // the option.
        wc(m_re2, 100);
        SCOPED_OPTION<decltype(CFG::RTM_HOLD_ALWAYS_KILL_DST_SLOT)> dst(CFG::RTM_HOLD_ALWAYS_KILL_DST_SLOT, true);
        EXPECT_EQ(kill(m_re, m_re2, false), slot_of(m_re2));
    }
    // A source of capacity 2 leaves the destination as the victim.
    m_rdg->get_edge(1).set_reg_capacity(2);
    EXPECT_EQ(kill(m_re, m_re2, false), slot_of(m_re2));
    m_rdg->get_edge(1).set_reg_capacity(1);
    m_rdg->get_edge(2).set_reg_capacity(2);
    // The mirrored case: re2 now has capacity 2 and the larger slack, and the source is still the
    // victim.
    wc(m_re2, 300);
    EXPECT_EQ(kill(m_re, m_re2, true), slot_of(m_re));
}

TEST_F(RtmTimingAnalysisKill, VirtualFlipFlopSlotIsNeverKilled)
{
    // v's register feeds its Q-feedback node, so its slot sits on the
    // feedback pseudo port.
    FF v = ff("v", false, 0);
    TDB_NODE* fb = cell_node(v.atom, "fb", 0);
    // The feedback node shares the register output terminal of v's atom, and the pseudo port below
    // is built on the same atom's id.
    m_tdb.set_node_oterm(fb, v.atom->get_output_term_by_type(DB_OPORT_REG_OUT));
    edge(v.reg, fb);
    RTM_INVARIANT_OTERM pseudo;
    pseudo.m_atom_id = static_cast<unsigned int>(v.atom->get_id());
    pseudo.m_type = RTM_INVARIANT_OTERM::qfbk_type;
    m_mgr->add_qfbk_drix_node(RNL_NODE_P(fb), pseudo, nullptr);
    // SetUp has already computed the slot data, before v existed. The old mapping is cleared and
    // rebuilt so that it takes in v and its feedback node.
    m_mgr->clear_all_tdb_node_to_drix_info();
    m_mgr->initialize_rtm_drix_slot_info(&m_tdb, *m_cap, &m_atoms);
    // Establishes that the slot really is virtual; without this the -1 results below could have
    // another cause.
    ASSERT_TRUE(slot(v.reg).is_ff_virtual());
    EXPECT_FALSE(slot(m_a.reg).is_ff_virtual());
    EXPECT_FALSE(slot(m_re).is_ff_virtual());

    SCOPED_OPTION<decltype(CFG::RTM_HOLD_NEVER_ADD_CONSTRAINTS_OVER_FF)> never(
        CFG::RTM_HOLD_NEVER_ADD_CONSTRAINTS_OVER_FF, true);
    // A virtual slot on either side prevents the kill, even though the other side is a routing
    // register that could be the victim. The last check swaps in an ordinary flip-flop and the
    // kill happens.
    EXPECT_EQ(kill(v.reg, m_re, true), -1);
    EXPECT_EQ(kill(m_re, v.reg, true), -1);
    EXPECT_EQ(kill(m_a.reg, m_re, true), slot_of(m_re));
}

// ---------------------------------------------------------------------------
// Delays and the edge budget
// ---------------------------------------------------------------------------

TEST_F(RtmTimingAnalysisPaths, ClockDelayIsTheDelayIntoTheClockInput)
{
    m_a = ff("a");
    TDB_NODE* ck = pin("ck", true);
    TDB_NODE* latch = node("latch", TDB_NODE_FLAG_LATCH);
    bind(false);
    // A latch and a clock pin both give the same fixed negative value and no error, whereas a
    // flip-flop whose clock input has no fanin raises one.
    EXPECT_EQ(m_ta.get_clock_delay(latch, TDB_MAX, nullptr), static_cast<int>(0x80000001u));
    EXPECT_EQ(m_ta.get_clock_delay(ck, TDB_MAX, nullptr), static_cast<int>(0x80000001u));
    EXPECT_EQ(internal_error_text([&] { m_ta.get_clock_delay(m_a.reg, TDB_MAX, nullptr); }),
              "tdb node " + std::to_string(m_a.clk->get_id()) + " has 0 fanins");

    TDB_EDGE* in = edge(ck, m_a.clk, CLK);
    in->set_4_delays(120, 80, 110, 70, m_tdb.get_corner(0));
    // With no corner given the maximum is the larger of 120 and 110. The minimum asked for at
    // corner 0 below is the smaller of 80 and 70.
    EXPECT_EQ(m_ta.get_clock_delay(m_a.reg, TDB_MAX, nullptr), 120);
    EXPECT_EQ(m_ta.get_clock_delay(m_a.reg, TDB_MIN, m_tdb.get_corner(0)), 70);
    // The result is 0 both with a first edge and with null in its place.
    EXPECT_EQ(m_ta.get_tdq_delay(in, in), 0);
    EXPECT_EQ(m_ta.get_tdq_delay(nullptr, in, 1), 0);
}

// The INI choice is read once per process: this test runs again in a child
// process that has it on from the start.
TEST_F(RtmTimingAnalysisPaths, ClockDelayFromTheLogicalClockSourceSumsTheClockPath)
{
    // The parent only launches the child and returns, since its own process may already have read
    // the option as off. The checks below run in the child.
    if (!rtm_test_is_child(l_child_env)) {
        rtm_test_run_in_child(l_child_env, "rtm_get_clock_delay_from_logical_clock_source=on\n");
        return;
    }
    m_a = ff("a");
    // src (a pin's output term) -> buf -> a.clk -> a.reg
    TDB_NODE* src = pin("ck", true);
    TDB_NODE* buf = node("buf");
    for (std::pair<TDB_NODE*, TDB_NODE*> e : {std::make_pair(src, buf), std::make_pair(buf, m_a.clk)})
        edge(e.first, e.second, CLK)->set_4_delays(100, 50, 100, 50, m_tdb.get_corner(0));
    (*m_a.reg->begin_clock_edges())->set_4_delays(7, 3, 7, 3, m_tdb.get_corner(0));
    bind(false);
    // The whole clock path is summed: 100+100+7 for the maximum and 50+50+3 for the minimum. The
    // last term is the edge from a.clk to a.reg, which ff() made.
    EXPECT_EQ(m_ta.get_clock_delay(m_a.reg, TDB_MAX, nullptr), 207);
    EXPECT_EQ(m_ta.get_clock_delay(m_a.reg, TDB_MIN, nullptr), 103);
}

TEST_F(RtmTimingAnalysisPaths, EdgeBudgetOfTheAllPathsHeuristic)
{
    TDB_NODE* s = node("s");
    TDB_NODE* d = node("d");
    CDB_ATOM_NODE* ram = m_atoms.create_atom(CDB_ATOM_KIND_RAM, "ram");
    TDB_NODE* r = cell_node(ram, "r", 0);
    TA::EDGE_SLACK_LIST plain, to_ram;
    for (int i = 0; i < 15; ++i) {
        // The slack equals the index, so the lists are already sorted from worst to best, and the
        // last kept entry tells how many were kept.
        plain.emplace_back(edge(s, d), RTM_SLACK(i, 1000));
        to_ram.emplace_back(edge(s, r), RTM_SLACK(i, 1000));
    }
    struct CASE
    {
        const TA::EDGE_SLACK_LIST* list;
        size_t size;
        int depth;
        size_t kept;
    };
    // Fifteen plain edges are cut to 10 at depths 1 and 10 and to a single one at depth 11. Edges
    // into a RAM atom are cut to 3. Lists shorter than their limit stay whole.
    for (const CASE& c : {CASE{&plain, 15, 1, 10}, CASE{&plain, 15, 10, 10}, CASE{&plain, 15, 11, 1},
                          CASE{&plain, 4, 0, 4}, CASE{&to_ram, 15, 0, 3}, CASE{&to_ram, 2, 0, 2}}) {
        // A copy of the first entries, because the function trims its argument in place and the
        // two source lists serve several cases.
        TA::EDGE_SLACK_LIST l(c.list->begin(), c.list->begin() + static_cast<long>(c.size));
        TA::limit_all_paths_edges(l, &m_tdb, c.depth);
        ASSERT_EQ(l.size(), c.kept) << c.size << " at depth " << c.depth;
        // The first candidates are kept.
        EXPECT_EQ(l.back().second.m_slack, static_cast<int>(c.kept) - 1);
    }
}

}  // namespace
