// The power-up computation driver on the register chain's run state
// (a -> q1 -> q2 -> NOT -> q3 -> z): forward and backward moves, the
// legality of the results, the trivial node set and the recording of
// consumed registers; and the run state's power-up map.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host/msg/msg.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_stats.h"
#include "rtm/dual_graph/rtm_dual_graph.h"
#include "rtm/flow/rtm_flow_state.h"
#include "rtm/netlist/rtm_drix_slot.h"
#include "rtm/resolution/rtm_resolution.h"
#include "rtm/restrictions/rtm_initial_condition.h"
#include "tests/support/rtm_test_graphs.h"
#include "tests/support/rtm_test_run_state.h"
#include "tests/support/rtm_test_support.h"
#include "tests/support/rtm_test_temp_dir.h"

namespace {

// Indices into the RTM_STATS::INT_STATS counters. The counters are static and outlive a test, so
// open() zeroes the failure counter before a test compares it with an absolute number.
constexpr int FAILED_HIGH_POWER_UPS = 13;
constexpr int CARE_REGISTERS = 56;

// Holds one design, its run state, the driver under test and one RES_EDGE_STATE per dual-graph
// edge. A test pushes a queue entry onto the edge that receives a register, builds the map of
// consumed registers, calls the driver with both and then reads the newest entry back. Entries
// stay in the queues between moves of one test, so every move needs its own push.
class RtmInitCondAlg : public RTM_TEST_TEMP_DIR_FIXTURE
{
protected:
    // SetUp calls this with the plain chain and a test may call it again with other BLIF text;
    // everything is then rebuilt, and edge ids taken earlier must be looked up again.
    void open(const char* blif)
    {
        // Assigning a new session over an old one would construct the new one while the old still
        // exists, so the old objects are released first.
        close();
        m_session = rtm_test_blif_session("chain.blif", blif);
        m_state = rtm_test_build_post_fit_state(*m_session);
        ASSERT_NE(m_state->dual_graph(), nullptr);
        // Starts without trivial nodes, so a move is evaluated unless the test inserts the node or
        // an earlier move has recorded it.
        m_state->reset_trivial_power_up_rdg_nodes();
        m_alg = std::make_unique<RTM_INIT_COND_ALG>(m_state.get());
        // Indexed by edge id, as push() and newest() do, so the size must follow the graph just
        // built.
        m_states.assign(m_state->dual_graph()->get_num_edges(), RES_EDGE_STATE());
        msg_set_debug_channel("rtm", 2);
        // Drops what building the design has logged, so that rtm_logged() finds only messages of
        // the test itself.
        msg_clear_records();
        RTM_STATS::INT_STATS[FAILED_HIGH_POWER_UPS].store(0);
    }
    void SetUp() override
    {
        RTM_TEST_TEMP_DIR_FIXTURE::SetUp();
        open(s_register_chain_blif);
    }
    void TearDown() override
    {
        // The reverse order of SetUp: the design objects go while the base fixture is still set
        // up.
        close();
        RTM_TEST_TEMP_DIR_FIXTURE::TearDown();
    }
    // The session goes last: it holds the current device.
    void close()
    {
        // The driver was given a raw pointer to the run state, so it goes before the state.
        m_alg.reset();
        m_state.reset();
        m_session.reset();
    }

    // The dual-graph edge of the flip-flop slot of the atom.
    unsigned int ff_edge(const std::string& atom) const
    {
        const RTM_DUAL_GRAPH& g = *m_state->dual_graph();
        const RTM_DRIX_SLOT_MGR& slots = *m_state->drix_slot_mgr();
        for (unsigned int e = 0; e < g.get_num_edges(); ++e) {
            const RTM_DRIX_SLOT slot = slots.get_slot_from_slot_id(g.get_edge(e).get_drix_slot_id());
            // The atom is asked for only on flip-flop slots; edges with another slot type get a
            // null pointer and are passed over.
            const CDB_ATOM_NODE* a = slot.get_type() == RTM_NODE_TYPE_FF ? slot.get_atom_node(slots) : nullptr;
            if (a != nullptr && a->get_string_hpath() == atom) return e;
        }
        // ASSERT macros need a void function, so this records a non-fatal failure. Edge 0 merely
        // lets the caller go on in a test that has already failed.
        ADD_FAILURE() << "no flip-flop slot of " << atom;
        return 0;
    }
    // Pushes a new register (don't care, Low) onto each edge.
    void push(const std::vector<unsigned int>& edges)
    {
        for (unsigned int e : edges) {
            QUEUE_POWERS_UP_INFO info;
            info.m_origin_edge = e;
            // Starts as don't care so that a test can see the driver clear the flag when it stores
            // a computed value.
            info.m_dont_care = true;
            m_states[e].m_q.push_back(info);
        }
    }
    // The edge must have had a push before, since back() on an empty queue is undefined.
    const QUEUE_POWERS_UP_INFO& newest(unsigned int e) const { return m_states[e].m_q.back(); }
    // Builds the input side of a move: the one register taken away, keyed by its output term, with
    // the value it had. The map is new, so the insertion cannot meet a conflicting value and must
    // succeed.
    RTM_POWER_UP_OTERM_MAP consumed(const std::string& atom, bool high)
    {
        RTM_POWER_UP_OTERM_MAP map;
        EXPECT_TRUE(m_alg->oterm_to_bool_map_insert(ff_edge(atom), high, map));
        return map;
    }
    bool trivial(unsigned int node) const
    {
        const auto* set = m_state->trivial_power_up_rdg_nodes();
        return set->find(node) != set->end();
    }

    // Members are destroyed in reverse order of declaration, which gives the driver, state,
    // session order of close() here too.
    std::unique_ptr<DESIGN_SESSION> m_session;
    std::unique_ptr<RTM_FLOW_STATE> m_state;
    std::unique_ptr<RTM_INIT_COND_ALG> m_alg;
    std::vector<RES_EDGE_STATE> m_states;
};

}  // namespace

TEST_F(RtmInitCondAlg, ForwardAcrossTheInverterOntoAFlipFlopSlot)
{
    const unsigned int q3 = ff_edge("q3");
    // The source node of q3's edge is the inverter, the logic the register moves across.
    const unsigned int node = m_state->dual_graph()->get_edge(q3).get_src_node_id();
    struct CASE
    {
        bool q2_high, q3_high, accepted;
        long failures;
    };
    // q2 Low becomes High at q3, which is refused and counted. q2 High becomes Low and is
    // accepted, so the running count stays at 1 in the second case.
    for (const CASE& c : {CASE{false, true, false, 1}, CASE{true, false, true, 1}}) {
        push({q3});
        EXPECT_EQ(m_alg->set_forward_initial_condition(consumed("q2", c.q2_high), {}, {q3}, m_states, node, ""),
                  c.accepted);
        // The queue keeps the computed value either way.
        EXPECT_EQ(newest(q3).m_power_up, c.q3_high);
        EXPECT_FALSE(newest(q3).m_dont_care);
        EXPECT_EQ(RTM_STATS::INT_STATS[FAILED_HIGH_POWER_UPS].load(), c.failures);
        // Neither case is an accepted all-Low move: the first fails and the second consumes a
        // High.
        EXPECT_FALSE(trivial(node));
    }
}

TEST_F(RtmInitCondAlg, BackwardAcrossTheInverterFromAFlipFlopSlot)
{
    const unsigned int q2 = ff_edge("q2"), q3 = ff_edge("q3");
    const unsigned int node = m_state->dual_graph()->get_edge(q3).get_src_node_id();
    // q3 must keep its value: q2 gets its inverse, and High is illegal there.
    for (bool q3_high : {true, false}) {
        push({q2});
        EXPECT_EQ(m_alg->set_backward_initial_condition(consumed("q3", q3_high), {q2}, {}, {q3}, m_states, node, ""),
                  q3_high);
        EXPECT_EQ(newest(q2).m_power_up, !q3_high);
    }
    EXPECT_EQ(RTM_STATS::INT_STATS[FAILED_HIGH_POWER_UPS].load(), 1);
    // Low on both ends is the trivial solution.
    push({ff_edge("q1")});
    const RTM_POWER_UP_OTERM_MAP low = consumed("q2", false);
    // The node between q1 and q2 does not invert, so Low at q2 is met by Low at q1.
    const unsigned int q1_node = m_state->dual_graph()->get_edge(q2).get_src_node_id();
    EXPECT_TRUE(m_alg->set_backward_initial_condition(low, {ff_edge("q1")}, {}, {q2}, m_states, q1_node, ""));
}

TEST_F(RtmInitCondAlg, TrivialNodesSkipTheEvaluation)
{
    const unsigned int q2 = ff_edge("q2"), q3 = ff_edge("q3");
    const unsigned int buffer_node = m_state->dual_graph()->get_edge(q2).get_src_node_id();
    const unsigned int inverter_node = m_state->dual_graph()->get_edge(q3).get_src_node_id();
    // The device's runs have routing registers power up High; first without
    // that rule.
    auto low = std::make_unique<SCOPED_OPTION<RTM_CFG_BOOL, bool>>(RTM_CFG::RTM_DRIX_POWER_UP_HIGH, false);
    // An all-Low move across q1 -> q2 is trivial once it has passed.
    push({q2});
    EXPECT_TRUE(m_alg->set_forward_initial_condition(consumed("q1", false), {}, {q2}, m_states, buffer_node, ""));
    EXPECT_TRUE(trivial(buffer_node));
    // A trivial node takes any all-Low move (an empty map is all-Low) and
    // writes Low without evaluating.
    m_state->trivial_power_up_rdg_nodes()->insert(inverter_node);
    push({q3});
    // Set High beforehand, so the Low read back must have been written by the call. An evaluated
    // inverter would turn a Low input into High, so Low also shows that the evaluation was
    // skipped.
    m_states[q3].m_q.back().m_power_up = true;
    EXPECT_TRUE(m_alg->set_forward_initial_condition({}, {}, {q3}, m_states, inverter_node, ""));
    EXPECT_FALSE(newest(q3).m_power_up);
    EXPECT_FALSE(newest(q3).m_dont_care);

    // While routing registers must power up High the shortcut is not taken
    // and no node becomes trivial.
    low.reset();
    SCOPED_OPTION<RTM_CFG_BOOL, bool> high(RTM_CFG::RTM_DRIX_POWER_UP_HIGH, true);
    push({q3});
    // The inverter node is still in the trivial set, yet the move is evaluated: q2 Low gives High
    // at q3, and the move is refused.
    EXPECT_FALSE(m_alg->set_forward_initial_condition(consumed("q2", false), {}, {q3}, m_states, inverter_node, ""));
    EXPECT_TRUE(newest(q3).m_power_up);
    // The buffer node became trivial in the first part; without the reset the last check would
    // find that old entry.
    m_state->reset_trivial_power_up_rdg_nodes();
    push({q2});
    EXPECT_TRUE(m_alg->set_forward_initial_condition(consumed("q1", false), {}, {q2}, m_states, buffer_node, ""));
    EXPECT_FALSE(trivial(buffer_node));
}

TEST_F(RtmInitCondAlg, RecordingConsumedRegisters)
{
    SCOPED_OPTION<RTM_CFG_BOOL_DFLT, bool> verbose(RTM_CFG::RTM_RESOLUTION_VERBOSE, true);
    RTM_POWER_UP_OTERM_MAP map;
    const unsigned int q2 = ff_edge("q2");
    EXPECT_TRUE(m_alg->oterm_to_bool_map_insert(q2, true, map));
    // Two paths that reach the same register with the same value agree, so the repeat is accepted
    // and adds no entry.
    EXPECT_TRUE(m_alg->oterm_to_bool_map_insert(q2, true, map));
    EXPECT_FALSE(rtm_logged("Initial condition failed: conflicting reconvergent paths"));
    // A different value for a known register is refused, and the value stored first stays, as the
    // size and the High entry below confirm.
    EXPECT_FALSE(m_alg->oterm_to_bool_map_insert(q2, false, map));
    EXPECT_TRUE(rtm_logged("Initial condition failed: conflicting reconvergent paths"));
    ASSERT_EQ(map.size(), 1u);
    EXPECT_EQ(map.begin()->first->get_string_hpath(), "q2|q");
    EXPECT_TRUE(map.begin()->second);
    EXPECT_EQ(m_alg->get_tdb_node_type_string(q2), "FF");
}

TEST_F(RtmInitCondAlg, BrokenInvariantsAreInternalErrors)
{
    EXPECT_EQ(rtm_internal_error([&] { m_alg->get_atom_oterm_from_slot(RTM_DRIX_SLOT()); }),
              "Doesn't know oterm of slot type = UNKNOWN");
    // The node count is the first id past the end, the smallest one that must be refused; the edge
    // count below plays the same part for edges.
    EXPECT_EQ(rtm_internal_error([&] { m_alg->dump_comb_cut({m_state->dual_graph()->get_num_nodes()}, ""); }),
              "node_id < static_cast<RDG_NODE_ID>(m_nodes.size())");
    EXPECT_EQ(rtm_internal_error([&] { m_alg->get_atom_oterm(m_state->dual_graph()->get_num_edges()); }),
              "is_valid_edge_id(edge_id)");
    // A queue entry whose term has no value.
    const unsigned int q3 = ff_edge("q3");
    push({q3});
    EXPECT_EQ(rtm_internal_error([&] { m_alg->update_power_up_states({}, {q3}, m_states, false, ""); }),
              "Couldn't find initial condition on map!");
    CDB_ATOM_NETLIST nl;
    CDB_ATOM_NODE* a = nl.create_atom(CDB_ATOM_KIND_FF, "a");
    CDB_ATOM_OTERM* x = nl.add_oterm(a, DB_OPORT_REG_OUT, 0, "x");
    CDB_ATOM_OTERM* y = nl.add_oterm(a, DB_OPORT_REG_OUT, 0, "y");
    const RTM_DETERMINISTIC_OTERM_LESS less;
    // A strict order must give false for a term compared with itself, so this is no error, unlike
    // two different terms on one atom.
    EXPECT_FALSE(less(x, x));
    // Both terms sit on atom a with the same port type and index and differ only in name, which
    // the comparison does not accept as an order.
    EXPECT_EQ(rtm_internal_error([&] { (void)less(x, y); }), "oterm_a == oterm_b");
    EXPECT_EQ(rtm_internal_error([&] { (void)less(x, nullptr); }), "oterm_a && oterm_b");
    CDB_ATOM_OTERM orphan(nullptr, DB_OPORT_REG_OUT, 0, "o");
    EXPECT_EQ(rtm_internal_error([&] { (void)less(x, &orphan); }), "oterm_a_node && oterm_b_node");
}

TEST_F(RtmInitCondAlg, PowerUpMapOfTheFlipFlopSlots)
{
    // q1 don't care, q2 High, q3 unknown (Low, care).
    std::string blif = s_register_chain_blif;
    // The last digit of a .latch line is its initial value: 0 Low, 1 High, 2 don't care, 3
    // unknown. If the searched text is absent, find() returns npos and replace() throws, so a
    // changed chain cannot slip through.
    blif.replace(blif.find(".latch a q1 0"), 13, ".latch a q1 2");
    blif.replace(blif.find(".latch q1 q2 0"), 14, ".latch q1 q2 1");
    blif.replace(blif.find(".latch n q3 0"), 13, ".latch n q3 3");
    open(blif.c_str());
    struct CASE
    {
        const char* atom;
        bool dont_care, high;
    };
    const CASE cases[] = {{"q1", true, false}, {"q2", false, true}, {"q3", false, false}};
    for (bool all_dont_care : {false, true}) {
        SCOPED_OPTION<RTM_CFG_BOOL, bool> dc(RTM_CFG::RTM_INITIAL_CONDITION_DONT_CARE, all_dont_care);
        SCOPED_OPTION<RTM_CFG_BOOL, bool> verbose(RTM_CFG::RTM_INITIAL_CONDITION_DONT_CARE_VERBOSE, true);
        msg_clear_records();
        m_state->setup_powers_up_map();
        const KTL_HASH_LITE<int, RTM_POWER_UP>& map = *m_state->power_up_map();
        EXPECT_EQ(map.size(), 3u);
        for (const CASE& c : cases) {
            // The map is keyed by slot id, not by edge id, hence the step through the edge.
            const int slot = m_state->dual_graph()->get_edge(ff_edge(c.atom)).get_drix_slot_id();
            auto it = map.find(slot);
            ASSERT_NE(it, map.end()) << c.atom;
            // The option turns the don't-care flag on for all three registers but leaves the level
            // alone: q2 stays High in both passes.
            EXPECT_EQ(it->second.m_dont_care, c.dont_care || all_dont_care) << c.atom;
            EXPECT_EQ(it->second.m_powers_up_high, c.high) << c.atom;
        }
        // q2 and q3 count, q1 does not. The number is 2 in the second pass as well, where the
        // option makes every entry don't care.
        EXPECT_EQ(RTM_STATS::INT_STATS[CARE_REGISTERS].load(), 2);
        EXPECT_TRUE(rtm_logged("** Processing ATOM q2: powers up at high, don't care = " +
                               std::string(all_dont_care ? "true" : "false")));
    }
}

TEST_F(RtmInitCondAlg, CareRegistersOfTheBundledExamples)
{
    struct CASE
    {
        const char* name;
        long care;
    };
    // The counter is not cleared between the designs; the second expects 164 and not 3 + 164, so
    // each setup must start the count afresh.
    for (const CASE& c : {CASE{"s27", 3}, CASE{"s5378", 164}}) {
        // Releases the previous design before the next session is created. The driver is not
        // rebuilt, as only the run state is needed here.
        close();
        m_session = rtm_test_example_session(c.name);
        m_state = rtm_test_build_post_fit_state(*m_session);
        m_state->setup_powers_up_map();
        EXPECT_EQ(RTM_STATS::INT_STATS[CARE_REGISTERS].load(), c.care) << c.name;
    }
}
