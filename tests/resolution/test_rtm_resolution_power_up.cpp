// Power-up values during resolution: don't-care moves, the write-enable
// polarities of initialised RAMs, the bounds added when no power-up value is
// found, and the order of output terms in power-up maps.
#include <algorithm>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "host/design/design.h"
#include "rtm/config/rtm_cfg.h"
#include "tests/resolution/rtm_test_resolution_checks.h"
#include "tests/support/rtm_test_graphs.h"

using CFG = RTM_CFG;

namespace {

constexpr unsigned int NO_EDGE = static_cast<unsigned int>(-1);

// Node n: p directly, q and u over wires; r1 directly, r2 over a wire.
constexpr const char* s_fan_blif = R"(.model fan
.inputs a b c clk
.outputs y
.latch a p re clk 0
.latch b q re clk 0
.latch c u re clk 0
.names p q u n
111 1
.latch n r1 re clk 0
.latch n r2 re clk 0
.names r1 r2 y
11 1
.end
)";

// Per edge of a side, in edge order: '.' empty queue, 'n' a register
// without origin, 'd' a don't-care register, 'c' one whose power-up matters.
void l_fill(RTM_TEST_OPEN_ROUND& round, const std::vector<unsigned int>& edges, const std::string& kinds)
{
    ASSERT_EQ(edges.size(), kinds.size());
    for (size_t i = 0; i < edges.size(); ++i) {
        round.state(edges[i]).m_q.clear();
        if (kinds[i] != '.') round.front(edges[i], kinds[i] == 'n' ? NO_EDGE : edges[i], kinds[i] != 'c');
    }
}

TEST(RtmResolutionPowerUp, DontCareMoves)
{
    RTM_TEST_OPEN_ROUND round("fan", s_fan_blif);
    RTM_TEST_RESOLUTION_RUN& run = round.run();
    const unsigned int n = run.graph().get_edge(run.edge_of_keeper("p")).get_dst_node_id();
    const std::vector<unsigned int> in = run.node_edges(n, true), out = run.node_edges(n, false);
    ASSERT_EQ(in.size(), 3u);
    ASSERT_EQ(out.size(), 2u);
    struct CASE
    {
        int lag;
        const char* in;
        const char* out;
        bool dont_care;
    };
    const CASE cases[] = {
        {1, "...", "..", true},
        {1, "nnn", "nn", true},
        // One care register among don't-care ones about to move.
        {1, "dcd", "dd", false},
        // Don't-care registers about to move: what stays does not count.
        {1, "ddn", "cc", true},
        // Nothing with an origin about to move: the producing side decides.
        {1, "nn.", "cn", false},
        {1, "n..", "dn", true},
        // Backwards the outgoing edges are consumed; so they are for a node
        // that stays put.
        {-1, "ccc", "dd", true},
        {-1, "ddd", "nc", false},
        {-1, "cnn", "..", false},
        {0, "ccc", "dd", true},
        {0, "dnd", "nc", false},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(std::to_string(c.lag) + " " + c.in + " " + c.out);
        round.lags(n, 0, c.lag, c.lag);
        l_fill(round, in, c.in);
        l_fill(round, out, c.out);
        EXPECT_EQ(round.res().is_power_up_dont_care_move(run.graph().get_node(n)), c.dont_care);
    }
}

// --- RAMs with initialised contents --------------------------------------------

class RtmResolutionRamPolarity : public ::testing::Test
{
protected:
    RtmResolutionRamPolarity() : m_round("ram_out", s_rtm_test_ram_out_blif)
    {
        RTM_TEST_RESOLUTION_RUN& run = m_round.run();
        const RTM_DUAL_GRAPH& graph = run.graph();
        for (unsigned int e = 0; e < graph.get_num_edges(); ++e) {
            const RTM_DRIX_SLOT slot = run.slots().get_slot_from_slot_id(graph.get_edge(e).get_drix_slot_id());
            CDB_ATOM_NODE* atom = slot.get_atom_node(run.slots());
            if (atom == nullptr || !atom->is_ram()) continue;
            (slot.get_type() == RTM_NODE_TYPE_BURIED ? m_buried : m_other) = e;
            m_ram = atom;
        }
        if (m_ram == nullptr) return;
        m_we = m_ram->get_input_term_by_type(DB_IPORT_WE);
        m_we_b = run.session().design().atoms->add_iterm(m_ram, DB_IPORT_WE_B, 0, "we_b");
        if (m_we != nullptr) run.session().design().atoms->connect(m_we->get_source(), m_we_b);
    }

    bool look(unsigned int edge, RTM_POWER_UP_OTERM_MAP& map) { return m_round.res().look_for_ram_with_mif(edge, map); }

    RTM_TEST_OPEN_ROUND m_round;
    unsigned int m_buried = NO_EDGE, m_other = NO_EDGE;
    CDB_ATOM_NODE* m_ram = nullptr;
    CDB_ATOM_ITERM* m_we = nullptr;
    CDB_ATOM_ITERM* m_we_b = nullptr;
};

TEST_F(RtmResolutionRamPolarity, OneDriverAtBothWriteEnablesWithOppositePolarityRefuses)
{
    ASSERT_NE(m_buried, NO_EDGE);
    ASSERT_NE(m_other, NO_EDGE);
    ASSERT_NE(m_we, nullptr);
    ASSERT_NE(m_we->get_source(), nullptr);
    struct CASE
    {
        const char* label;
        bool mif, we_b_inverted, skyhop, buried, lutram;
        bool answer;
    };
    const CASE cases[] = {
        {"same polarity", true, false, false, true, false, true},
        {"opposite polarity", true, true, false, true, false, false},
        {"no initialisation file", false, true, false, true, false, true},
        {"Skyhop compile", true, true, true, true, false, true},
        {"slot other than BURIED", true, true, false, false, false, true},
        // A LUT-RAM is judged by its own write enable alone.
        {"LUT-RAM", true, true, false, true, true, true},
    };
    const bool skyhop = CFG::RTM_ENABLE_SKYHOP_COMPILE;
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.label);
        m_ram->set_param("init_file", c.mif ? "contents.mif" : "none");
        m_ram->set_trait(CDB_ATOM_TRAIT_LUTRAM, c.lutram);
        m_we_b->set_inverted(c.we_b_inverted);
        CFG::RTM_ENABLE_SKYHOP_COMPILE = c.skyhop;
        RTM_POWER_UP_OTERM_MAP map;
        EXPECT_EQ(look(c.buried ? m_buried : m_other, map), c.answer);
        CFG::RTM_ENABLE_SKYHOP_COMPILE = skyhop;
        // What was recorded: the driver, not inverted at the first port.
        if (c.mif && !c.skyhop && c.buried && !c.lutram) {
            ASSERT_EQ(map.size(), 1u);
            EXPECT_EQ(map.begin()->first, m_we->get_source());
            EXPECT_FALSE(map.begin()->second);
        } else {
            EXPECT_TRUE(map.empty());
        }
    }
    m_ram->set_trait(CDB_ATOM_TRAIT_LUTRAM, false);
    RTM_POWER_UP_OTERM_MAP map;
    EXPECT_TRUE(look(m_round.run().graph().get_num_edges(), map));
}

// The map spans the move: a driver seen inverted elsewhere conflicts at the
// RAM, and the LUT-RAM write enable is compared the same way.
TEST_F(RtmResolutionRamPolarity, PolaritiesRecordedEarlierInTheMoveCount)
{
    ASSERT_NE(m_we, nullptr);
    m_ram->set_param("init_file", "contents.mif");
    RTM_POWER_UP_OTERM_MAP map{{m_we->get_source(), true}};
    EXPECT_FALSE(look(m_buried, map));
    m_we->set_inverted(true);
    m_we_b->set_inverted(true);
    EXPECT_TRUE(look(m_buried, map));

    // A port the atom lacks, or one without driver, agrees.
    RTM_RESOLUTION& res = m_round.res();
    EXPECT_TRUE(res.update_oterm_polarity_map(m_ram, DB_IPORT_LUTRAM_WE, map));
    CDB_ATOM_ITERM* lutram_we = m_round.run().session().design().atoms->add_iterm(m_ram, DB_IPORT_LUTRAM_WE, 0, "lwe");
    EXPECT_TRUE(res.update_oterm_polarity_map(m_ram, DB_IPORT_LUTRAM_WE, map));
    EXPECT_EQ(map.size(), 1u);
    m_round.run().session().design().atoms->connect(m_we->get_source(), lutram_we);
    m_ram->set_trait(CDB_ATOM_TRAIT_LUTRAM, true);
    EXPECT_FALSE(look(m_buried, map));
    lutram_we->set_inverted(true);
    EXPECT_TRUE(look(m_buried, map));
    m_ram->set_trait(CDB_ATOM_TRAIT_LUTRAM, false);
}

// --- Power-up failure constraints ----------------------------------------------

class RtmResolutionPowerUpFailure : public ::testing::Test
{
protected:
    RtmResolutionPowerUpFailure() : m_round("s5378")
    {
        const RTM_SCC& scc = m_round.run().scc();
        for (uint64_t g = 0; g < scc.get_num_groups(); ++g)
            if (scc.get_group_node_list(g).size() == 4) m_group = scc.get_group_node_list(g);
    }

    RTM_RESOLUTION_RESULT_TYPE add(int r_val, const RTM_RESOLUTION::POWER_UP_KEY& key)
    {
        return m_round.res().add_power_up_failure_constraints(m_round.run().graph().get_node(m_group[1]), r_val, key);
    }
    void incremental(const std::vector<int>& lags)
    {
        for (size_t i = 0; i < m_group.size(); ++i) m_round.lags(m_group[i], 0, lags[i], 0);
    }
    std::string bound(size_t i, const char* op, int v)
    {
        return "r(" + std::to_string(m_group[i]) + ") " + op + " " + std::to_string(v);
    }
    // The slot of an original flip-flop and a slot of another kind.
    unsigned int edge_of(bool ff)
    {
        RTM_TEST_RESOLUTION_RUN& run = m_round.run();
        for (unsigned int e = 0; e < run.graph().get_num_edges(); ++e)
            if (run.slots()
                    .get_slot_from_slot_id(run.graph().get_edge(e).get_drix_slot_id())
                    .is_original_ff_register() == ff)
                return e;
        ADD_FAILURE() << "no such slot";
        return 0;
    }

    RTM_TEST_OPEN_ROUND m_round;
    std::vector<unsigned int> m_group;
};

TEST_F(RtmResolutionPowerUpFailure, EveryGroupNodeIsBoundToWhatItMoved)
{
    ASSERT_EQ(m_group.size(), 4u);
    const RTM_RESOLUTION::POWER_UP_KEY key{edge_of(true), m_group[1], 2};
    incremental({5, 3, 2, 4});
    EXPECT_EQ(add(2, key), RTM_RESOLUTION_RETRY);
    EXPECT_EQ(m_round.bounds(RBF_EDGE::POWER_UP),
              (std::set<std::string>{bound(0, "<=", 3), bound(1, "<=", 1), bound(2, "<=", 0), bound(3, "<=", 2)}));
    // Each edge carries the key.
    EXPECT_EQ(m_round.constraints().power_up_key_map().size(), 4u);
    for (auto it = m_round.constraints().power_up_key_map().begin();
         it != m_round.constraints().power_up_key_map().end(); ++it)
        EXPECT_EQ(it->second, key);

    const std::set<std::string> before = m_round.bounds(RBF_EDGE::POWER_UP);
    incremental({-5, -3, -2, -4});
    EXPECT_EQ(add(-2, key), RTM_RESOLUTION_RETRY);
    EXPECT_EQ(m_round.added_bounds(RBF_EDGE::POWER_UP, before),
              (std::set<std::string>{bound(0, ">=", -3), bound(1, ">=", -1), bound(2, ">=", 0), bound(3, ">=", -2)}));

    incremental({5, 3, 0, 4});
    EXPECT_EQ(rtm_internal_error([&] { add(2, key); }), "r_val != 0 && init_r_val != 0");
    EXPECT_EQ(rtm_internal_error([&] { add(0, key); }), "r_val != 0 && init_r_val != 0");
    incremental({5, -3, 2, 4});
    EXPECT_EQ(rtm_internal_error([&] { add(2, key); }), "(r_val > 0) == (init_r_val > 0)");
}

TEST_F(RtmResolutionPowerUpFailure, LinesAndTheSupportSet)
{
    ASSERT_EQ(m_group.size(), 4u);
    RTM_TEST_RESOLUTION_RUN& run = m_round.run();
    const unsigned int ff = edge_of(true), other = edge_of(false);
    const std::string line = "initial condition failed, added a constraint " + bound(0, "<=", 4) +
                             ", key: (rdg_edge_id " + std::to_string(ff) + ", rd_node_id " +
                             std::to_string(m_group[1]) + ", r_val 3)";
    incremental({5, 3, 2, 4});
    {
        // Without either option nothing is written.
        EXPECT_EQ(add(2, {ff, m_group[1], 2}), RTM_RESOLUTION_RETRY);
        EXPECT_TRUE(rtm_channel_lines().empty());
    }
    incremental({7, 5, 4, 6});
    {
        SCOPED_OPTION<decltype(CFG::RTM_RESOLUTION_VERBOSE)> verbose(CFG::RTM_RESOLUTION_VERBOSE, true);
        EXPECT_EQ(add(3, {ff, m_group[1], 3}), RTM_RESOLUTION_RETRY);
        EXPECT_EQ(RTM_TEST_OPEN_ROUND::count_logged("initial condition failed, added a constraint"), 4);
        EXPECT_TRUE(rtm_logged(line));
        EXPECT_FALSE(rtm_logged_containing("The support set"));
    }

    SCOPED_OPTION<decltype(CFG::RTM_INITIAL_CONDITION_DONT_CARE_VERBOSE)> verbose(
        CFG::RTM_INITIAL_CONDITION_DONT_CARE_VERBOSE, true);
    struct CASE
    {
        RTM_RESOLUTION::POWER_UP_KEY key;
        std::string support;  // the text after "The support set: "
    };
    // A key without stored set stands for its own register (none for a
    // slot that held no original register); a stored set is followed.
    const RTM_RESOLUTION::POWER_UP_KEY stored{other, m_group[2], 7};
    m_round.constraints().append_support_set(stored, {{ff, 0, 0}, {other, 0, 0}});
    const CASE cases[] = {
        {{ff, m_group[1], 2}, "\n\t\t" + run.keeper_name(ff)},
        {{other, m_group[1], 2}, ""},
        {stored, "\n\t\t" + run.keeper_name(ff)},
    };
    int lag = 10;
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.support);
        msg_clear_records();
        lag += 10;
        incremental({lag, lag, lag, lag});
        EXPECT_EQ(add(2, c.key), RTM_RESOLUTION_RETRY);
        EXPECT_EQ(RTM_TEST_OPEN_ROUND::count_logged("initial condition failed"), 4);
        EXPECT_TRUE(rtm_logged("The support set: " + c.support));
    }
    // Bounds already there: nothing logged, still a retry.
    msg_clear_records();
    EXPECT_EQ(add(2, cases[2].key), RTM_RESOLUTION_RETRY);
    EXPECT_TRUE(rtm_channel_lines().empty());
}

TEST_F(RtmResolutionPowerUpFailure, GroupEdgesCountForDontCare)
{
    ASSERT_EQ(m_group.size(), 4u);
    RTM_TEST_RESOLUTION_RUN& run = m_round.run();
    const auto inside = [&](RDG_NODE_ID n) { return std::find(m_group.begin(), m_group.end(), n) != m_group.end(); };
    // Forward: every edge into the group leads with a don't-care register,
    // except one from inside the group.
    unsigned int internal = NO_EDGE;
    for (unsigned int n : m_group) {
        m_round.lags(n, 0, 1, 1);
        for (unsigned int e : run.node_edges(n, true)) {
            m_round.front(e, e, true);
            if (inside(run.graph().get_edge(e).get_src_node_id())) internal = e;
        }
    }
    ASSERT_NE(internal, NO_EDGE);
    const RDG_NODE& node = run.graph().get_node(m_group[0]);
    EXPECT_TRUE(m_round.res().is_power_up_dont_care_move(node));
    m_round.front(internal, internal, false);
    EXPECT_FALSE(m_round.res().is_power_up_dont_care_move(node));
}

// --- Order of output terms -------------------------------------------------------

TEST(RtmResolutionOtermOrder, AtomIdThenUsageThenIndex)
{
    CDB_ATOM_NETLIST nl;
    std::vector<CDB_ATOM_NODE*> atoms;
    for (int i = 0; i < 13; ++i) atoms.push_back(nl.create_atom(CDB_ATOM_KIND_LUT, "a" + std::to_string(i)));
    ASSERT_EQ(atoms[7]->get_id(), 7);
    ASSERT_EQ(atoms[12]->get_id(), 12);
    CDB_ATOM_OTERM* a7 = nl.add_oterm(atoms[7], DB_OPORT_DATAOUT_A, 5, "x");
    CDB_ATOM_OTERM* a12 = nl.add_oterm(atoms[12], DB_OPORT_REG_OUT, 0, "y");
    CDB_ATOM_OTERM* a12_used = nl.add_oterm(atoms[12], DB_OPORT_DATAOUT_A, 1, "z");
    CDB_ATOM_OTERM* a12_index = nl.add_oterm(atoms[12], DB_OPORT_REG_OUT, 3, "w");
    const RTM_DETERMINISTIC_OTERM_LESS less;
    struct CASE
    {
        CDB_ATOM_OTERM* a;
        CDB_ATOM_OTERM* b;
        bool less;
    };
    const CASE cases[] = {
        // Atom id first, whatever the usage.
        {a7, a12, true},
        {a12, a7, false},
        {a7, a12_used, true},
        // One atom, one usage: the index.
        {a12, a12_index, true},
        {a12_index, a12, false},
        // One atom, another usage.
        {a12, a12_used, DB_OPORT_REG_OUT < DB_OPORT_DATAOUT_A},
        {a12_used, a12, DB_OPORT_DATAOUT_A < DB_OPORT_REG_OUT},
    };
    for (const CASE& c : cases)
        EXPECT_EQ(less(c.a, c.b), c.less) << c.a->get_string_hpath() << " < " << c.b->get_string_hpath();
    // The usage the host gave counts, not the port type: now the index
    // decides.
    a12_used->set_usage(DB_OPORT_REG_OUT);
    EXPECT_TRUE(less(a12, a12_used));
    EXPECT_FALSE(less(a12_used, a12));
}

}  // namespace
