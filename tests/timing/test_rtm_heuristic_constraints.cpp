// Heuristic timing constraints: the plain walk's cut estimates, stop and
// filter rules, the internal and extended walks' early exits, and the
// all-paths search's preconditions.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/cdb/cdb_atom.h"
#include "host/msg/msg.h"
#include "host/sta/sta.h"
#include "host/tdb/tdb_netlist.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/constraint_graph/rtm_constraint_graph.h"
#include "rtm/netlist/rtm_drix_slot.h"
#include "rtm/flow/rtm_flow_state.h"
#include "rtm/netlist/rtm_netlist.h"
#include "rtm/constraint_graph/rtm_rbf_edge.h"
#include "rtm/delay/rtm_corner_mgr.h"
#include "rtm/netlist/rtm_rnl_netlist.h"
#include "rtm/timing/rtm_timing_analysis.h"
#include "tests/support/rtm_test_graphs.h"
#include "tests/support/rtm_test_timing_graphs.h"
#include "tests/support/rtm_test_support.h"

namespace {

using CFG = RTM_CFG;
using TA = RTM_TIMING_ANALYSIS;

// Whether a debug line containing the text was recorded.
bool l_logged_part(const std::string& text)
{
    for (const std::string& l : rtm_channel_lines())
        if (l.find(text) != std::string::npos) return true;
    return false;
}

// An analysis over hand-made run structures: clock-map delays, sector
// regions and register delays come from tables (0 when not listed); the
// worst and all-edge answers from per-node tables.
class L_TEST_ANALYSIS : public RTM_TIMING_ANALYSIS
{
public:
    explicit L_TEST_ANALYSIS(RTM_FLOW_STATE& state) : RTM_TIMING_ANALYSIS(state, nullptr) {}

    void perform_timing_analysis(const NODE_TO_RDG_NODE_ID*, bool, bool, bool, bool) override {}
    void add_hold_constraints(bool) override {}
    bool get_wc_slack_info(const TDB_NODE*, int, int, bool, WC_SLACK_INFO&) const override { return false; }
    EDGE_SLACK get_worst_edge(const TDB_NODE* node, int, bool, unsigned int, int, bool) const override
    {
        const EDGE_SLACK_LIST all = get_all_edges(node, 0, false, 0, 0, true);
        return all.empty() ? EDGE_SLACK(nullptr, RTM_SLACK::MAX_SLACK) : all.front();
    }
    EDGE_SLACK_LIST get_all_edges(const TDB_NODE* node, int, bool, unsigned int, int, bool) const override
    {
        const auto it = m_edges.find(node);
        return it == m_edges.end() ? EDGE_SLACK_LIST() : it->second;
    }

    std::map<int, int> m_clock_delay;  // by slot id
    std::map<int, int> m_sector;       // by slot id
    std::map<const void*, int> m_tsu, m_tco;
    std::map<const TDB_NODE*, EDGE_SLACK_LIST> m_edges;
    // Every complete all-paths history, as "name:delay:num_reg ...".
    mutable std::vector<std::string> m_paths;

protected:
    void verify_all_paths_history(const RTM_HISTORY& history, int, const RTM_NETLIST* rtm) const override
    {
        std::string text;
        for (const RTM_HISTORY_INFO& e : history)
            text += (text.empty() ? "" : " ") + e.m_node->get_string_name(rtm) + ":" + std::to_string(e.m_delay) + ":" +
                    std::to_string(e.m_num_reg);
        m_paths.push_back(text);
    }
    int get_clock_map_delay(const CDB_ATOM_OTERM*, const RTM_DRIX_SLOT& slot, TDB_MAXMIN, TDB_CORNER*) const override
    {
        return l_lookup(m_clock_delay, slot.get_id());
    }
    int get_sector_clock_re_gid_from_slot(const CDB_ATOM_OTERM*, const RTM_DRIX_SLOT& slot) const override
    {
        return l_lookup(m_sector, slot.get_id());
    }
    int get_spine_tap_re(const CDB_ATOM_OTERM*, const RTM_DRIX_SLOT& slot) const override
    {
        return l_lookup(m_sector, slot.get_id());
    }
    int get_drix_tco_or_tsu(RNL_NODE_P node, bool tco, unsigned long) const override
    {
        const std::map<const void*, int>& m = tco ? m_tco : m_tsu;
        const TDB_NODE* t = node.is_rtm() ? node.get_rtm_node()->get_tdb_node() : node.get_tdb_node();
        const auto it = m.find(t);
        return it == m.end() ? 0 : it->second;
    }

private:
    static int l_lookup(const std::map<int, int>& m, int key)
    {
        const auto it = m.find(key);
        return it == m.end() ? 0 : it->second;
    }
};

// Flip-flop a (the start node), routing-element register sites r1 .. r3 on
// the path and r4 at its far end, flip-flop b and an output pin; one dual-graph
// slot edge per keeper site, chained so that slot k runs from node k+1 to
// node k+2.
class RtmHeuristicConstraints : public ::testing::Test, protected RTM_TEST_TIMING_GRAPHS
{
protected:
    RtmHeuristicConstraints()
    {
        m_a = ff("a");
        for (int i = 1; i <= 4; ++i) m_r.push_back(re_site("r" + std::to_string(i)));
        m_b = ff("b");
        m_pin = pin("out", false);
        TDB_NODE* clk = pin("clk", true);
        set_delays(edge(clk, m_a.clk), 30);
        set_delays(edge(clk, m_b.clk), 45);
        edge(m_a.q, m_r[0]);
        for (int i = 0; i + 1 < 4; ++i) edge(m_r[i], m_r[i + 1]);
        edge(m_r[3], m_b.d, TDB_EDGE_FANIN_TYPE_SYNCH);
        m_bq_out = edge(m_b.q, m_pin);
        for (int id = 0; id < m_tdb.get_edge_count(); ++id) {
            TDB_EDGE* e = m_tdb.get_edge(id);
            if (e != nullptr && e->get_src_node(&m_tdb) == m_b.d && e->get_dst_node(&m_tdb) == m_b.reg) m_into_b = e;
        }
        make_slot_inputs();
    }
    ~RtmHeuristicConstraints() override
    {
        m_analysis.reset();
        CFG::RTM_HEURISTIC_CONSTRAINTS_CROSS_SECTOR_CHECK.m_value = true;
        CFG::RTM_HEURISTIC_USE_MAX_FRACTION_OF_PATH.m_value = false;
        CFG::RTM_HEURISTIC_MAX_FRACTION_OF_PATH.m_value = 4;
        CFG::RTM_DUMP_TIMING_CONSTRAINTS.m_value = false;
        CFG::RTM_INTERNAL_HEURISTIC_CONSTRAINTS.m_value = false;
        CFG::RTM_NETLIST_EXPAND_TDB_RES.m_value = true;
    }

    void set_delays(TDB_EDGE* e, int delay)
    {
        for (TDB_MAXMIN m : {TDB_MAX, TDB_MIN})
            for (TDB_DELAY_EDGE t : {TDB_DELAY_EDGE_RISE, TDB_DELAY_EDGE_FALL})
                e->set_or_add_delay(delay, m, t, false, m_tdb.get_current_internal_corner());
    }
    std::vector<const TDB_NODE*> keepers() const { return {m_a.reg, m_r[0], m_r[1], m_r[2], m_r[3], m_b.reg, m_pin}; }

    // The dual graph and constraint graph; `min_reg` per keeper (default 0).
    void build(const std::map<const TDB_NODE*, int>& min_reg = {})
    {
        const std::vector<const TDB_NODE*> k = keepers();
        std::vector<RTM_TEST_EDGE> edges;
        for (unsigned int i = 0; i < k.size(); ++i) {
            const auto it = min_reg.find(k[i]);
            edges.push_back(keeper_edge(k[i], i + 1, i + 2, 1, it == min_reg.end() ? 0 : it->second));
        }
        make_graphs(static_cast<unsigned int>(k.size()) + 2, edges);
        m_analysis = std::make_unique<L_TEST_ANALYSIS>(*m_state);
        m_analysis->bind_components(components());
    }

    // Forward arcs as "from->to:slack".
    std::vector<std::string> forward_arcs() const
    {
        std::vector<std::string> out;
        const std::vector<const TDB_NODE*> k = keepers();
        for (uint32_t id = 0; id < m_graph->get_num_edges(); ++id) {
            const RBF_EDGE& e = m_graph->get_edge(id);
            if (e.get_type() != RBF_EDGE::HEURISTIC_SETUP) continue;
            out.push_back(k[e.get_src_node_id() - 2]->get_name() + "->" + k[e.get_dst_node_id() - 1]->get_name() + ":" +
                          std::to_string(e.get_slack().m_slack));
        }
        return out;
    }

    // The history r1 .. r3 with delays 100, 200, 300.
    TA::RNL_HISTORY history(int num_reg = 0) const
    {
        TA::RNL_HISTORY h;
        for (int i = 0; i < 3; ++i) {
            TA::RNL_HISTORY_INFO e;
            e.m_node = RNL_NODE_P(m_r[i]);
            e.m_delay = 100 * (i + 1);
            e.m_num_reg = num_reg;
            h.push_back(e);
        }
        return h;
    }

    // The heuristic edges as "keeper:slack:weight", keeper being the cut
    // point's name, in edge order.
    std::vector<std::string> heuristic_edges() const
    {
        std::vector<std::string> out;
        const std::vector<const TDB_NODE*> k = keepers();
        for (uint32_t id = 0; id < m_graph->get_num_edges(); ++id) {
            const RBF_EDGE& e = m_graph->get_edge(id);
            if (e.get_type() != RBF_EDGE::HEURISTIC_SETUP) continue;
            // Slot edge k runs from node k+1 to node k+2. Forward arcs end
            // at the cut's source node; backward arcs leave the cut's
            // destination node for a's source node 1.
            const bool backward = e.get_dst_node_id() == 1;
            const uint32_t index = backward ? e.get_src_node_id() - 2 : e.get_dst_node_id() - 1;
            const std::string name = index < k.size() ? k[index]->get_name() : "?";
            out.push_back(name + ":" + std::to_string(e.get_slack().m_slack) + ":" + std::to_string(e.get_weight()));
        }
        return out;
    }

    // The plain walk forward from a to r4 with base slack -500 of 1000 ps
    // and starting delay 300.
    void plain(const TA::RNL_HISTORY& h, const RTM_SLACK& threshold, size_t lower_bound = 0, bool mark_extended = true,
               int direction = 0)
    {
        m_analysis->add_heuristic_timing_constraint_from_and_to(
            RNL_NODE_P(m_a.reg), RNL_NODE_P(m_r[3]), nullptr, "simple", h, lower_bound, RTM_SLACK(-500, 1000), 300,
            direction, 0, 1000, threshold, threshold, {}, false, mark_extended);
    }

    FF m_a, m_b;
    std::vector<TDB_NODE*> m_r;
    TDB_NODE* m_pin = nullptr;
    TDB_EDGE* m_into_b = nullptr;
    TDB_EDGE* m_bq_out = nullptr;
    std::unique_ptr<L_TEST_ANALYSIS> m_analysis;
};

}  // namespace

// The cut at r_k removes 300 - 100k ps of the path and costs the extra
// guardband of a non-register far end: slack -500 + 300 - 100k + 100.
// The walk runs from the far end and ends at the first cut that meets the
// heuristic threshold.
TEST_F(RtmHeuristicConstraints, PlainWalkEstimatesCutsFromTheFarEndUntilTheThreshold)
{
    struct CASE
    {
        const char* name;
        int threshold;
        size_t lower_bound;
        std::vector<std::string> expected;
    };
    const std::vector<CASE> cases = {
        {"threshold between r1 and r2", -250, 0, {"r3:-400:-1", "r2:-300:-1"}},
        {"all critical", 0, 0, {"r3:-400:-1", "r2:-300:-1", "r1:-200:-1"}},
        {"last entry already meets it", -450, 0, {}},
        {"lower bound at the last index", 0, 2, {"r3:-400:-1"}},
    };
    for (const CASE& c : cases) {
        build();
        plain(history(), RTM_SLACK(c.threshold, 1000), c.lower_bound);
        EXPECT_EQ(heuristic_edges(), c.expected) << c.name;
    }
    build();
    plain({}, RTM_SLACK(0, 1000));
    EXPECT_TRUE(heuristic_edges().empty()) << "empty history";
    EXPECT_EQ(internal_error_text([&] { plain(history(), RTM_SLACK(0, 1000), 3); }),
              "history.empty() || history_lower_bound < history.size()");
}

// Clock skew between cut and far slot, the cut register's setup time and
// the sector guard (which stays raised for the rest of the walk) all enter
// the estimate.
TEST_F(RtmHeuristicConstraints, SkewSetupTimeAndRunningSectorGuard)
{
    build();
    m_analysis->m_clock_delay[slot(m_r[3])] = 50;  // far end
    m_analysis->m_clock_delay[slot(m_r[1])] = 80;  // skew +30 at r2
    m_analysis->m_tsu[m_r[0]] = 20;
    m_analysis->m_sector[slot(m_r[2])] = 7;  // r3 in another sector than r4
    plain(history(), RTM_SLACK(500, 1000));
    // r3: -400 - 50 (skew) + 150; r2: -300 + 30 + 150; r1: -200 - 50 - 20 + 150.
    EXPECT_EQ(heuristic_edges(), (std::vector<std::string>{"r3:-300:-1", "r2:-120:-1", "r1:-120:-1"}));

    build();
    CFG::RTM_HEURISTIC_CONSTRAINTS_CROSS_SECTOR_CHECK.m_value = false;
    m_analysis->m_sector[slot(m_r[2])] = 7;
    plain(history(), RTM_SLACK(500, 1000));
    EXPECT_EQ(heuristic_edges(), (std::vector<std::string>{"r3:-400:-1", "r2:-300:-1", "r1:-200:-1"}));
}

// Backward walks cut with the clock-to-output delay and run the arc from
// the cut point to the start node.
TEST_F(RtmHeuristicConstraints, BackwardWalkUsesClockToOutputAndReversesTheArc)
{
    build();
    m_analysis->m_tco[m_r[2]] = 40;
    m_analysis->m_clock_delay[slot(m_r[2])] = 10;  // skew clk_other - clk_new = -10
    plain(history(), RTM_SLACK(-250, 1000), 0, true, 1);
    EXPECT_EQ(heuristic_edges(), (std::vector<std::string>{"r3:-450:-1", "r2:-300:-1"}));
}

// With the extended filter, cuts within the recorded path whose estimate is
// below the base slack are skipped (the walk goes on); without it they are
// kept.
TEST_F(RtmHeuristicConstraints, ExtendedFilterDropsCutsWorseThanTheBasePath)
{
    build();
    m_analysis->m_tsu[m_r[2]] = 200;  // r3: -600, below the base -500
    plain(history(), RTM_SLACK(-250, 1000));
    EXPECT_EQ(heuristic_edges(), (std::vector<std::string>{"r2:-300:-1"}));
    build();
    m_analysis->m_tsu[m_r[2]] = 200;
    plain(history(), RTM_SLACK(-250, 1000), 0, false);
    EXPECT_EQ(heuristic_edges(), (std::vector<std::string>{"r3:-600:-1", "r2:-300:-1"}));
}

// A cut behind a register gives a weight-0 edge, legal only with extended
// heuristics.
TEST_F(RtmHeuristicConstraints, RegisterCountGivesWeightZeroOnlyWithExtendedHeuristics)
{
    build();
    EXPECT_EQ(internal_error_text([&] { plain(history(1), RTM_SLACK(-250, 1000)); }),
              "(has_reg == 0) || m_extended_heuristics");
    build();
    m_analysis->m_extended_heuristics = true;
    plain(history(1), RTM_SLACK(-250, 1000));
    EXPECT_EQ(heuristic_edges(), (std::vector<std::string>{"r3:-400:0", "r2:-300:0"}));
}

// Span 200 with fraction 1 allows a move of 200 ps from the base slack;
// with fraction above the span the limit is 0 and the first cut ends it.
TEST_F(RtmHeuristicConstraints, PathFractionEndsTheWalk)
{
    CFG::RTM_HEURISTIC_USE_MAX_FRACTION_OF_PATH.m_value = true;
    const std::vector<std::pair<int, std::vector<std::string>>> cases = {{1, {"r3:-400:-1", "r2:-300:-1"}}, {1000, {}}};
    for (const auto& c : cases) {
        CFG::RTM_HEURISTIC_MAX_FRACTION_OF_PATH.m_value = c.first;
        build();
        plain(history(), RTM_SLACK(500, 1000), 0, false);
        EXPECT_EQ(heuristic_edges(), c.second) << c.first;
    }
}

// A register far end brings its own clock delay (45 ps, as every cut's
// here) and setup time (15 ps); between two register ends the extra
// guardband is added only on request.
TEST_F(RtmHeuristicConstraints, RegisterFarEndUsesItsClockDelayAndSetupTime)
{
    const std::vector<std::pair<bool, std::vector<std::string>>> cases = {{false, {"r3:-485:-1", "r2:-385:-1"}},
                                                                          {true, {"r3:-385:-1"}}};
    for (const auto& c : cases) {
        build();
        for (int i = 0; i < 3; ++i) m_analysis->m_clock_delay[slot(m_r[i])] = 45;
        m_analysis->m_tsu[m_b.reg] = 15;
        m_analysis->add_heuristic_timing_constraint_from_and_to(
            RNL_NODE_P(m_a.reg), RNL_NODE_P(m_b.reg), nullptr, "simple", history(), 0, RTM_SLACK(-500, 1000), 300, 0, 0,
            1000, RTM_SLACK(-300, 1000), RTM_SLACK(-300, 1000), {}, c.first, true);
        EXPECT_EQ(heuristic_edges(), c.second) << c.first;
    }
}

// Every keeper site before the last entry starts a shorter path: r1's base
// is -500 + 100 (its delay) - 15 (skew to a's clock of 30 ps) = -415, r2's
// -315; the walks behind them add the extra guardband (the start is no
// register) and the far register's setup time.
TEST_F(RtmHeuristicConstraints, InternalWalkStartsAtEveryKeeperSite)
{
    CFG::RTM_INTERNAL_HEURISTIC_CONSTRAINTS.m_value = true;
    build();
    for (int i = 0; i < 3; ++i) m_analysis->m_clock_delay[slot(m_r[i])] = 45;
    m_analysis->m_tsu[m_b.reg] = 15;
    m_analysis->add_internal_heuristic_timing_constraint_from_and_to(
        RNL_NODE_P(m_a.reg), RNL_NODE_P(m_b.reg), nullptr, RTM_SLACK(-500, 1000), 300, history(), 0, 0, 0, 1000,
        RTM_SLACK(0, 1000), RTM_SLACK(0, 1000), {}, true);
    EXPECT_EQ(forward_arcs(), (std::vector<std::string>{"r1->r3:-300", "r1->r2:-200", "r2->r3:-200"}));
}

// Granularity: with a span of 200 ps and granularity 1 a cut is skipped when
// it moves the estimate less than 200 ps from the last kept one and less
// than the minimum step (150 ps); granularity -1 or no step data skip none.
TEST_F(RtmHeuristicConstraints, GranularitySkipsSmallSteps)
{
    struct CASE
    {
        int granularity;
        bool with_min_step;
        std::vector<std::string> expected;
    };
    const std::vector<CASE> cases = {
        {1, true, {"r2:-300:-1"}},
        {-1, true, {"r3:-400:-1", "r2:-300:-1", "r1:-200:-1"}},
        {1, false, {"r3:-400:-1", "r2:-300:-1", "r1:-200:-1"}},
    };
    SCOPED_OPTION<decltype(CFG::RTM_HEURISTIC_ENABLE_MIN_GRANULARITY)> on(CFG::RTM_HEURISTIC_ENABLE_MIN_GRANULARITY,
                                                                          true);
    for (const CASE& c : cases) {
        build();
        m_analysis->m_heuristic_granularity = c.granularity;
        if (c.with_min_step) m_analysis->m_min_heuristic_step = RTM_SLACK_VEC(1, RTM_SLACK(150, 1000), true);
        plain(history(), RTM_SLACK(0, 1000));
        EXPECT_EQ(heuristic_edges(), c.expected) << c.granularity << " " << c.with_min_step;
    }
    m_analysis->m_min_heuristic_step = RTM_SLACK_VEC(1, RTM_SLACK(150, 1000), true);
    EXPECT_EQ(internal_error_text([&] {
                  m_analysis->add_heuristic_timing_constraint_from_and_to(
                      RNL_NODE_P(m_a.reg), RNL_NODE_P(m_r[3]), nullptr, "simple", history(), 0, RTM_SLACK(-500, 1000),
                      300, 0, 1, 1000, RTM_SLACK(0, 1000), RTM_SLACK(0, 1000), {}, false, true);
              }),
              "m_min_heuristic_step.size() > super_ct_id");
}

// A pin at the far end stops the walk before any estimate.
TEST_F(RtmHeuristicConstraints, PinFarEndAddsNothing)
{
    build();
    CFG::RTM_DUMP_TIMING_CONSTRAINTS.m_value = true;
    m_analysis->add_heuristic_timing_constraint_from_and_to(RNL_NODE_P(m_a.reg), RNL_NODE_P(m_pin), nullptr, "simple",
                                                            history(), 0, RTM_SLACK(-500, 1000), 300, 0, 0, 1000,
                                                            RTM_SLACK(0, 1000), RTM_SLACK(0, 1000), {}, false, true);
    EXPECT_TRUE(heuristic_edges().empty());
    EXPECT_TRUE(l_logged_part("Skip heuristics because DT or pin on out|pad"));
}

// The internal walk needs its options, adds nothing for short histories and
// stops at a far node that holds no register.
TEST_F(RtmHeuristicConstraints, InternalWalkPreconditions)
{
    build();
    auto run = [&](const TA::RNL_HISTORY& h, const TDB_NODE* other) {
        m_analysis->add_internal_heuristic_timing_constraint_from_and_to(
            RNL_NODE_P(m_a.reg), RNL_NODE_P(other), nullptr, RTM_SLACK(-500, 1000), 300, h, 0, 0, 0, 1000,
            RTM_SLACK(0, 1000), RTM_SLACK(0, 1000), {}, true);
    };
    EXPECT_EQ(internal_error_text([&] { run(history(), m_b.reg); }),
              "RTM_CFG::RTM_HEURISTIC_CONSTRAINTS && RTM_CFG::RTM_INTERNAL_HEURISTIC_CONSTRAINTS && "
              "!m_flow_state.is_in_early_rtm()");
    CFG::RTM_INTERNAL_HEURISTIC_CONSTRAINTS.m_value = true;
    CFG::RTM_DUMP_TIMING_CONSTRAINTS.m_value = true;
    msg_clear_records();
    run({}, m_b.reg);
    EXPECT_FALSE(l_logged_part("Adding inter-heuristic constraints"));
    run(history(), m_r[3]);
    EXPECT_TRUE(l_logged_part("Skip heuristics because DT or pin on r4"));
    EXPECT_TRUE(heuristic_edges().empty());
}

// The extended walk only passes a far slot whose dual-graph edge may lose
// its register, and stops at a dead end.
TEST_F(RtmHeuristicConstraints, ExtendedWalkNeedsAMovableFarRegister)
{
    CFG::RTM_DUMP_TIMING_CONSTRAINTS.m_value = true;
    for (const int min_reg : {1, 0}) {
        build({{m_b.reg, min_reg}});
        m_analysis->m_extended_heuristics = true;
        msg_clear_records();
        TA::RNL_HISTORY h = history();
        TA::ATOM_LIST atoms;
        m_analysis->add_extended_heuristic_timing_constraint_from_and_to(
            RNL_NODE_P(m_a.reg), RNL_NODE_P(m_b.reg), RNL_EDGE_P(m_into_b), nullptr, h, 0, 0, 1000, atoms);
        EXPECT_EQ(h.size(), 3u) << min_reg;
        if (min_reg == 1)
            EXPECT_TRUE(l_logged_part("Skipping dt N movable Y virtual N min_reg 1"));
        else
            EXPECT_TRUE(l_logged_part("Hit dead-end from b|reg, so stopping"));
    }
}

namespace {

// Through b's register the worst path runs on to the pin: the entry for b's
// output joins the history behind one register, its delay continuing from
// the starting delay (the edges around the register give way to its
// passage).
TEST_F(RtmHeuristicConstraints, ExtendedWalkAppendsThePathBehindTheRegister)
{
    build();
    m_analysis->m_extended_heuristics = true;
    TDB_EDGE* reg_to_q = nullptr;
    for (int id = 0; id < m_tdb.get_edge_count(); ++id) {
        TDB_EDGE* e = m_tdb.get_edge(id);
        if (e != nullptr && e->get_src_node(&m_tdb) == m_b.reg && e->get_dst_node(&m_tdb) == m_b.q) reg_to_q = e;
    }
    ASSERT_NE(reg_to_q, nullptr);
    set_delays(reg_to_q, 80);
    m_analysis->m_edges[m_b.reg] = {{reg_to_q, RTM_SLACK(-500, 1000)}};
    m_analysis->m_edges[m_b.q] = {{m_bq_out, RTM_SLACK(-500, 1000)}};
    CFG::RTM_DUMP_TIMING_CONSTRAINTS.m_value = true;
    TA::RNL_HISTORY h = history();
    TA::ATOM_LIST atoms;
    m_analysis->add_extended_heuristic_timing_constraint_from_and_to(
        RNL_NODE_P(m_a.reg), RNL_NODE_P(m_b.reg), RNL_EDGE_P(m_into_b), nullptr, h, 0, 0, 1000, atoms);
    ASSERT_EQ(h.size(), 4u);
    EXPECT_EQ(h[3].m_node, RNL_NODE_P(m_b.q));
    EXPECT_EQ(h[3].m_delay, 300);
    EXPECT_EQ(h[3].m_num_reg, 1);
    EXPECT_TRUE(l_logged_part("Extended heuristics with 1 new entries"));
}

// The all-paths search over a mirrored retiming netlist: input pin s drives
// the registers of flip-flops b, c and d directly and a dead-end node n; the
// routing-element register site r stands for the worst path's far end.
class RtmAllPathsHeuristic : public ::testing::Test, protected RTM_TEST_TIMING_GRAPHS
{
protected:
    RtmAllPathsHeuristic()
    {
        m_src = pin("s", true);
        m_b = ff("b");
        m_c = ff("c");
        m_d = ff("d");
        m_n = node("n");
        m_far = re_site("r");
        m_x1 = re_site("x1");
        m_x2 = node("x2");
        for (TDB_NODE* to : {m_b.reg, m_c.reg, m_d.reg, m_n}) m_out[to] = timed_edge(m_src, to, 70);
        m_e_x1 = timed_edge(m_src, m_x1, 100);
        m_e_x1_b = timed_edge(m_x1, m_b.reg, 50);
        m_e_x1_c = timed_edge(m_x1, m_c.reg, 60);
        m_e_x1_x2 = timed_edge(m_x1, m_x2, 10);
        m_e_x2_b = timed_edge(m_x2, m_b.reg, 10);
        m_e_bq_c = timed_edge(m_b.q, m_c.reg, 40);
        for (int id = 0; id < m_tdb.get_edge_count(); ++id) {
            TDB_EDGE* e = m_tdb.get_edge(id);
            if (e != nullptr && e->get_src_node(&m_tdb) == m_b.reg && e->get_dst_node(&m_tdb) == m_b.q) m_e_b_q = e;
        }
        make_rtm_netlist();
        for (const TDB_NODE* re : {m_far, m_x1})
            m_rtm->register_rtm_node_with_re_gid(m_rtm->rtm_node_from_tdb_node(re), m_tdb.get_re_gid_for_node(re));
        make_slot_inputs();
        m_keepers = {m_src, m_b.reg, m_c.reg, m_d.reg, m_far, m_x1};
        std::vector<RTM_TEST_EDGE> edges;
        for (unsigned int i = 0; i < m_keepers.size(); ++i) edges.push_back(keeper_edge(m_keepers[i], i + 1, i + 2));
        make_graphs(static_cast<unsigned int>(m_keepers.size()) + 2, edges);
        restart();
        CFG::RTM_NETLIST_EXPAND_TDB_RES.m_value = false;
        CFG::RTM_ALL_PATHS_HEURISTIC_CONSTRAINTS.m_value = true;
    }
    ~RtmAllPathsHeuristic() override
    {
        m_analysis.reset();
        CFG::RTM_NETLIST_EXPAND_TDB_RES.m_value = true;
        CFG::RTM_ALL_PATHS_HEURISTIC_CONSTRAINTS.m_value = false;
    }

    // A fresh constraint graph and analysis, with the register setup times
    // of b, c and d.
    void restart()
    {
        m_analysis.reset();
        make_constraint_graph();
        m_analysis = std::make_unique<L_TEST_ANALYSIS>(*m_state);
        RTM_TIMING_ANALYSIS::COMPONENTS c = components();
        if (!m_corners) m_corners = std::make_unique<RTM_CORNER_MGR>(nullptr, true, nullptr);
        c.m_corner_mgr = m_corners.get();
        m_analysis->bind_components(c);
        m_analysis->m_tsu[m_b.reg] = 10;
        m_analysis->m_tsu[m_c.reg] = 20;
        m_analysis->m_tsu[m_d.reg] = 30;
    }
    TDB_EDGE* timed_edge(TDB_NODE* from, TDB_NODE* to, int delay)
    {
        TDB_EDGE* e = edge(from, to, TDB_EDGE_FANIN_TYPE_SYNCH);
        e->set_or_add_delay(delay, TDB_MAX, TDB_DELAY_EDGE_RISE, false, m_tdb.get_current_internal_corner());
        return e;
    }
    // The chain s -> x1 -> {b, c, x2 -> b} and s -> d, the dead end n first
    // when asked.
    void chain_candidates(bool dead_end_first)
    {
        TA::EDGE_SLACK_LIST root;
        if (dead_end_first) root.emplace_back(m_out.at(m_n), RTM_SLACK(-700, 1000));
        root.emplace_back(m_e_x1, RTM_SLACK(-600, 1000));
        root.emplace_back(m_out.at(m_d.reg), RTM_SLACK(-300, 1000));
        m_analysis->m_edges[m_src] = root;
        m_analysis->m_edges[m_x1] = {
            {m_e_x1_b, RTM_SLACK(-600, 1000)}, {m_e_x1_c, RTM_SLACK(-500, 1000)}, {m_e_x1_x2, RTM_SLACK(-400, 1000)}};
        m_analysis->m_edges[m_x2] = {{m_e_x2_b, RTM_SLACK(-400, 1000)}};
    }
    // The worst path's history: x1 at 100.
    TA::RNL_HISTORY chain_base() const
    {
        TA::RNL_HISTORY base(1);
        base[0].m_node = vn(m_x1);
        base[0].m_delay = 100;
        return base;
    }

    // The root candidates of a, in the given order, with falling slacks.
    void candidates(const std::vector<const TDB_NODE*>& to)
    {
        TA::EDGE_SLACK_LIST list;
        int slack = -600;
        for (const TDB_NODE* n : to) list.emplace_back(m_out.at(n), RTM_SLACK(slack += 50, 1000));
        m_analysis->m_edges[m_src] = list;
    }

    void search(const TA::RNL_HISTORY& base = {}, int starting_delay = 0)
    {
        m_analysis->add_all_paths_heuristic(m_src, m_far, nullptr, base, RTM_SLACK(-500, 1000), starting_delay, 0, 0,
                                            1000, RTM_SLACK(0, 1000), RTM_SLACK(0, 1000));
    }

    // The heuristic edges as "keeper:slack" (":weight" too when asked),
    // forward arcs only.
    std::vector<std::string> heuristic_edges(bool with_weight = false) const
    {
        std::vector<std::string> out;
        for (uint32_t id = 0; id < m_graph->get_num_edges(); ++id) {
            const RBF_EDGE& e = m_graph->get_edge(id);
            if (e.get_type() != RBF_EDGE::HEURISTIC_SETUP) continue;
            const uint32_t index = e.get_dst_node_id() - 1;
            const std::string name = index < m_keepers.size() ? m_keepers[index]->get_name() : "?";
            out.push_back(name + ":" + std::to_string(e.get_slack().m_slack) +
                          (with_weight ? ":" + std::to_string(e.get_weight()) : std::string()));
        }
        return out;
    }

    TDB_NODE* m_src = nullptr;
    FF m_b, m_c, m_d;
    TDB_NODE* m_n = nullptr;
    TDB_NODE* m_far = nullptr;
    TDB_NODE* m_x1 = nullptr;
    TDB_NODE* m_x2 = nullptr;
    TDB_EDGE* m_e_x1 = nullptr;
    TDB_EDGE* m_e_x1_b = nullptr;
    TDB_EDGE* m_e_x1_c = nullptr;
    TDB_EDGE* m_e_x1_x2 = nullptr;
    TDB_EDGE* m_e_x2_b = nullptr;
    TDB_EDGE* m_e_bq_c = nullptr;
    TDB_EDGE* m_e_b_q = nullptr;
    std::map<const TDB_NODE*, TDB_EDGE*> m_out;
    std::vector<const TDB_NODE*> m_keepers;
    std::unique_ptr<RTM_CORNER_MGR> m_corners;
    std::unique_ptr<L_TEST_ANALYSIS> m_analysis;
};

}  // namespace

// The cut at a register end keeps no edge delay (the register takes its
// place): slack -500 - tsu + 100 (guardband of a non-register far end). The
// first path found is the worst path and adds nothing, unless a dead end
// came first; later paths each add their constraint.
TEST_F(RtmAllPathsHeuristic, EveryPathButTheWorstIsWalked)
{
    struct CASE
    {
        const char* name;
        std::vector<const TDB_NODE*> order;
        std::vector<std::string> expected;
    };
    const std::vector<CASE> cases = {
        {"worst path first", {m_b.reg, m_c.reg, m_d.reg}, {"c|reg:-420", "d|reg:-430"}},
        {"dead end first", {m_n, m_b.reg, m_c.reg}, {"b|reg:-410", "c|reg:-420"}},
        {"no candidates", {}, {}},
    };
    for (const CASE& c : cases) {
        restart();
        candidates(c.order);
        search();
        EXPECT_EQ(heuristic_edges(), c.expected) << c.name;
    }
}

// Depth first, candidates in list order, each timing node reached once: the
// second branch from x1 is walked only from where it left the first path (c
// alone), the branch through x2 ends at the visited b, and the path to d
// shares nothing. Cuts: starting delay 100 - delay at the cut - tsu + 100.
TEST_F(RtmAllPathsHeuristic, DepthFirstOrderAndSharedPrefixes)
{
    chain_candidates(false);
    search(chain_base(), 100);
    EXPECT_EQ(m_analysis->m_paths,
              (std::vector<std::string>{"x1:100:0 b|reg:100:0", "x1:100:0 c|reg:100:0", "d|reg:0:0"}));
    EXPECT_EQ(heuristic_edges(), (std::vector<std::string>{"c|reg:-420", "d|reg:-330"}));
}

// After a dead end the first complete path is walked whole; with
// RTM_ALL_PATHS_HEURISTIC_CONSTRAINTS_REG_ONLY only its end node.
TEST_F(RtmAllPathsHeuristic, DeadEndFirstAndRegisterOnly)
{
    chain_candidates(true);
    search(chain_base(), 100);
    EXPECT_EQ(heuristic_edges(), (std::vector<std::string>{"b|reg:-410", "x1:-400", "c|reg:-420", "d|reg:-330"}));

    restart();
    chain_candidates(true);
    CFG::RTM_ALL_PATHS_HEURISTIC_CONSTRAINTS_REG_ONLY.m_value = true;
    search(chain_base(), 100);
    CFG::RTM_ALL_PATHS_HEURISTIC_CONSTRAINTS_REG_ONLY.m_value = false;
    EXPECT_EQ(heuristic_edges(), (std::vector<std::string>{"b|reg:-410", "c|reg:-420", "d|reg:-330"}));
}

// With extended heuristics a path runs on through one register whose slot
// may lose it; the entries behind it count one register and their cuts get
// weight-0 edges.
TEST_F(RtmAllPathsHeuristic, ExtendedPathsPassOneRegister)
{
    m_analysis->m_extended_heuristics = true;
    m_analysis->m_edges[m_src] = {{m_out.at(m_n), RTM_SLACK(-700, 1000)}, {m_e_x1, RTM_SLACK(-600, 1000)}};
    m_analysis->m_edges[m_x1] = {{m_e_x1_b, RTM_SLACK(-600, 1000)}};
    m_analysis->m_edges[m_b.reg] = {{m_e_b_q, RTM_SLACK(-600, 1000)}};
    m_analysis->m_edges[m_b.q] = {{m_e_bq_c, RTM_SLACK(-600, 1000)}};
    search(chain_base(), 100);
    EXPECT_EQ(m_analysis->m_paths, (std::vector<std::string>{"x1:100:0 b|reg:100:0 b|q:100:1 c|reg:100:1"}));
    EXPECT_EQ(heuristic_edges(true), (std::vector<std::string>{"c|reg:-420:0", "b|reg:-410:-1", "x1:-400:-1"}));
}

// The worst path, stripped of its timing nodes, must be the recorded one.
TEST_F(RtmAllPathsHeuristic, WorstPathMustMatchTheBaseHistory)
{
    candidates({m_b.reg, m_c.reg});
    TA::RNL_HISTORY base(1);
    base[0].m_node = vn(m_n);
    EXPECT_EQ(internal_error_text([&] { search(base); }),
              "compare_constraint_history_vec(rtm_base_history, new_history, rtm_netlist)");
}

// The search works on the unexpanded retiming netlist only.
TEST_F(RtmAllPathsHeuristic, NeedsUnexpandedRoutingElements)
{
    CFG::RTM_NETLIST_EXPAND_TDB_RES.m_value = true;
    candidates({m_b.reg});
    EXPECT_EQ(internal_error_text([&] { search(); }), "!RTM_CFG::RTM_NETLIST_EXPAND_TDB_RES");
    EXPECT_TRUE(heuristic_edges().empty());
}

namespace {

// The real services, reachable from a test; the analysis entry points
// themselves do nothing.
class L_SERVICE_ANALYSIS : public RTM_TIMING_ANALYSIS
{
public:
    explicit L_SERVICE_ANALYSIS(RTM_FLOW_STATE& state) : RTM_TIMING_ANALYSIS(state, nullptr) {}

    void perform_timing_analysis(const NODE_TO_RDG_NODE_ID*, bool, bool, bool, bool) override {}
    void add_hold_constraints(bool) override {}
    bool get_wc_slack_info(const TDB_NODE*, int, int, bool, WC_SLACK_INFO&) const override { return false; }
    EDGE_SLACK get_worst_edge(const TDB_NODE*, int, bool, unsigned int, int, bool) const override
    {
        return EDGE_SLACK(nullptr, RTM_SLACK::MAX_SLACK);
    }
    EDGE_SLACK_LIST get_all_edges(const TDB_NODE*, int, bool, unsigned int, int, bool) const override { return {}; }

    using RTM_TIMING_ANALYSIS::get_clock_map_delay;
    using RTM_TIMING_ANALYSIS::get_sector_clock_re_gid_from_slot;
    using RTM_TIMING_ANALYSIS::get_spine_tap_re;
};

}  // namespace

// Bound components without a clock map, in a run state that has none: every
// clock-map service is the internal error, not a null dereference.
TEST_F(RtmHeuristicConstraints, ClockMapServicesWithoutAMapAreAnInternalError)
{
    ASSERT_EQ(m_state->clock_map(), nullptr);
    build();
    L_SERVICE_ANALYSIS analysis(*m_state);
    const RTM_TIMING_ANALYSIS::COMPONENTS bound = components();
    ASSERT_EQ(bound.m_clock_map, nullptr);
    analysis.bind_components(bound);
    const RTM_DRIX_SLOT s = m_mgr->get_slot_from_slot_id(slot(m_r[1]));
    EXPECT_EQ(internal_error_text([&] { analysis.get_clock_map_delay(nullptr, s, TDB_MAX, nullptr); }), "clock_map");
    EXPECT_EQ(internal_error_text([&] { analysis.get_sector_clock_re_gid_from_slot(nullptr, s); }), "clock_map");
    EXPECT_EQ(internal_error_text([&] { analysis.get_spine_tap_re(nullptr, s); }), "clock_map");
}
