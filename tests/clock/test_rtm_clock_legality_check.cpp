// The clock legality check: the victim choice on hand-made conflict records,
// the conflict record, the family check's construction maps, the population
// of the chip model and the clock-change constraints, on run states built
// as far as the engine goes.
#include <gtest/gtest.h>

#include <deque>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "host/cdb/cdb_atom.h"
#include "host/cfg/cfg.h"
#include "host/cut/cut_atom_util.h"
#include "host/dev/dev_device.h"
#include "host/dmgr/dmgr.h"
#include "host/lchip/lchip.h"
#include "host/msg/msg.h"
#include "host/put/put.h"
#include "host/tdb/tdb_netlist.h"
#include "rtm/clock/rtm_clock_legality_check.h"
#include "rtm/clock/rtm_clock_legality_check_t10.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_stats.h"
#include "rtm/constraint_graph/rtm_constraint_graph.h"
#include "rtm/constraint_graph/rtm_rbf_edge.h"
#include "rtm/constraint_graph/rtm_retiming_solution.h"
#include "rtm/dual_graph/rtm_dual_graph.h"
#include "rtm/flow/rtm_flow_state.h"
#include "rtm/netlist/rtm_netlist.h"
#include "tests/support/rtm_test_generated_blif.h"
#include "tests/support/rtm_test_run_state.h"
#include "tests/support/rtm_test_support.h"
#include "tests/support/rtm_test_temp_dir.h"

namespace {

using CFG = RTM_CFG;

// Two clocks, two registers on each and a fifth register on the first, fed
// by q1 so that every register lies on a timed path (the paths from the
// inputs and to the outputs have no timing: they are cut out of the dual
// graph).
const char* const l_two_clock_blif = R"(.model two_clocks
.inputs a b c1 c2
.outputs z y w
.latch a q1 re c1 0
.latch q1 q2 re c1 0
.latch b p1 re c2 0
.latch p1 p2 re c2 0
.latch q1 r1 re c1 0
.names q2 p2 z
11 1
.names p2 y
1 1
.names r1 w
0 1
.end
)";

// Both clocks' registers feed one LUT and its register, so that routing
// slots of the two clocks lie on timed paths side by side.
const char* const l_shared_region_blif = R"(.model shared_region
.inputs a b c1 c2
.outputs z
.latch a q1 re c1 0
.latch q1 q2 re c1 0
.latch b p1 re c2 0
.latch p1 p2 re c2 0
.names q2 p2 n
11 1
.latch n r re c1 0
.names r z
1 1
.end
)";

// This indexes RTM_STATS::INT_STATS, which disabled() reads. The array is static and belongs to no
// fixture, so tests compare the value before and after a call instead of expecting an absolute
// number.
constexpr int l_stat_disabled = 23;  // "Number of locations disabled due to clock overuse"

// Fixture that keeps one run: a session, the run state made from it and the check made from that
// state. A test first calls one of the build functions, then sets configuration values or edits
// the netlist, and then calls check(), which creates the check on first use.
class RtmClockLegalityCheck : public RTM_TEST_TEMP_DIR_FIXTURE
{
protected:
    void TearDown() override
    {
        // The order runs from user to owner: the check was created from a raw pointer to the
        // state, and the state from raw pointers into the session. Releasing the session first
        // would leave the other two pointing at freed objects.
        m_check.reset();
        m_state.reset();
        m_session.reset();
        msg_set_debug_channel("rtm", -1);
        // Tests write configuration values directly through m_value and cfg_set_value, so they are
        // cleared here or they would carry over into the next test.
        cfg_clear_all();
        RTM_TEST_TEMP_DIR_FIXTURE::TearDown();
    }

    // The run state of a bundled example or of BLIF text, built up to the
    // check's own step.
    // A session closed after the next one opened would take the current
    // device with it: the old run goes first.
    void build_example(const char* name)
    {
        // The reset has to stand here and not inside build(): the argument of build() is evaluated
        // before its body runs, so by then the new session would already be open beside the old
        // one.
        reset();
        build(rtm_test_example_session(name));
    }
    // In the host timing netlist's view every slot keeper is a host timing
    // node.
    void build_blif_on_host_netlist(const char* text)
    {
        // Set before the build because the netlist view is fixed while the run state is built. The
        // assertion after the build confirms that the option took effect.
        cfg_set_value("RTM_NETLIST_ENABLE", "off");
        build_blif(text);
        ASSERT_FALSE(m_state->rnl_netlist()->is_rtm_based());
    }
    void build_blif(const char* text)
    {
        reset();
        build(rtm_test_blif_session("design.blif", text));
    }
    // Empties the fixture in the same order as TearDown but leaves the configuration alone, so a
    // test can build a second design under options it has already set.
    void reset()
    {
        m_check.reset();
        m_state.reset();
        m_session.reset();
    }
    // Takes over the session and builds the run state on it. A failed ASSERT in here leaves just
    // this function, so the calling test would still go on.
    void build(std::unique_ptr<DESIGN_SESSION> session)
    {
        // Stored before the state is made, since the state receives plain pointers to the
        // session's atoms and facade and the session has to outlive it.
        m_session = std::move(session);
        msg_set_debug_channel("rtm", 2);
        m_state =
            std::make_unique<RTM_FLOW_STATE>(m_session->design().atoms.get(), &m_session->facade(), nullptr, nullptr);
        // The build stops where it would create its own check.
        LCHIP_DRIX_MANAGER::fail_next_construction();
        // The error is the expected outcome: the failure armed above strikes when the engine
        // constructs its chip model. What initialize() built before that point stays in m_state,
        // and the tests work on it.
        ASSERT_EQ(internal_error_text([&] { m_state->initialize(&m_session->env(), false); }),
                  "LCHIP_DRIX_MANAGER: chip model not available");
        // Shows that the run state has no check of its own, so the one made by check() is the one
        // under test.
        ASSERT_EQ(m_state->clock_legality_check(), nullptr);
    }
    RTM_CLOCK_LEGALITY_CHECK_T10& check()
    {
        // Created on the first call, not in build(), so options and netlist edits made between the
        // two are in place when the constructor fills its maps. Later changes need a new object:
        // reset m_check or construct a separate RTM_CLOCK_LEGALITY_CHECK_T10.
        if (m_check == nullptr) m_check = RTM_CLOCK_LEGALITY_CHECK::create(m_state.get());
        // The cast is unchecked and relies on create() returning the T10 kind for the device the
        // tests run on.
        return static_cast<RTM_CLOCK_LEGALITY_CHECK_T10&>(*m_check);
    }
    const RTM_DRIX_SLOT_MGR& mgr() const { return *m_state->drix_slot_mgr(); }

    // Slot ids of a type, in id order; with `in_dual_graph` only those with a
    // dual-graph edge (the untimed I/O paths are variable-latency regions, cut
    // out of the dual graph).
    std::vector<int> slot_ids(RTM_NODE_TYPE type, bool in_dual_graph = true) const
    {
        // The same integer serves as node id and slot id: an id counts if a node exists for it,
        // that node is a slot's anchor site and the slot has the wanted type. For the dual-graph
        // filter, -1 from find_edge means the slot has no edge.
        std::vector<int> out;
        for (int id = 0; id < static_cast<int>(mgr().get_num_slot_ids()); ++id) {
            const RNL_NODE_P n = m_state->rnl_netlist()->find_node(id);
            if (n && mgr().is_node_anchor_site(n) && mgr().get_slot_from_slot_id(id).get_type() == type &&
                (!in_dual_graph || m_state->dual_graph()->find_edge(id) != -1))
                out.push_back(id);
        }
        return out;
    }
    // Whether the slot carries a use restriction: an edge of kind
    // RESTRICT_SLOT_USE from its destination node back to its source node.
    bool restricted(int slot_id) const
    {
        // The slot needs a dual-graph edge, because the result of find_edge is cast to unsigned
        // without a look at -1. Ids from slot_ids() with its default filter meet this.
        const RTM_DUAL_GRAPH& dg = *m_state->dual_graph();
        const RDG_EDGE& e = dg.get_edge(static_cast<unsigned int>(dg.find_edge(slot_id)));
        const RTM_CONSTRAINT_GRAPH& cg = *m_state->constraint_graph();
        // The match goes by the two node ids, not by the slot, so two slots whose edges join the
        // same nodes in the same direction cannot be told apart: restricting one makes this return
        // true for both.
        for (uint32_t i = 0; i < cg.get_num_edges(); ++i) {
            const RBF_EDGE& c = cg.get_edge(i);
            if (c.get_type() == RBF_EDGE::RESTRICT_SLOT_USE && c.get_src_node_id() == e.get_dst_node_id() &&
                c.get_dst_node_id() == e.get_src_node_id() && c.get_weight() == -1)
                return true;
        }
        return false;
    }
    // Counts by a scan over the whole graph. Callers compare counts before and after a call, as
    // the graph may already hold edges of that kind.
    unsigned int num_edges(RBF_EDGE::EDGE_TYPE type) const
    {
        const RTM_CONSTRAINT_GRAPH& cg = *m_state->constraint_graph();
        unsigned int n = 0;
        for (uint32_t i = 0; i < cg.get_num_edges(); ++i) n += cg.get_edge(i).get_type() == type ? 1u : 0u;
        return n;
    }
    static int64_t disabled() { return RTM_STATS::INT_STATS[l_stat_disabled].load(); }

    // The host timing node of a slot's keeper.
    TDB_NODE* keeper_tdb_node(int slot_id) const
    {
        // A keeper is either an RTM node that refers to a host timing node or a host timing node
        // itself. The node is then looked up again by id in the state's netlist, which gives a
        // pointer the tests may modify. Null means that the keeper stands for no host timing node.
        const RNL_NODE_P keeper = mgr().get_slot_from_slot_id(slot_id).get_keeper_site(mgr());
        const TDB_NODE* node = keeper.is_rtm() ? keeper.get_rtm_node()->get_tdb_node() : keeper.get_tdb_node();
        return node == nullptr ? nullptr : m_state->tdb_netlist()->get_node(node->get_id());
    }
    // The clock node that feeds the flip-flop slot's register.
    TDB_NODE* clock_node_of(int ff_slot) const
    {
        // Looks at the first clock edge alone. The keeper must have a timing node; a missing clock
        // edge is what gives null here.
        const TDB_EDGE* edge = *keeper_tdb_node(ff_slot)->begin_clock_edges();
        return edge == nullptr ? nullptr : edge->get_src_node();
    }
    // Makes the slot's keeper a register clocked from the node, as a
    // register retimed into the slot would be (the keeper must stand for a
    // host timing node).
    void make_register(int slot_id, TDB_NODE* clock_node) const
    {
        TDB_NODE* node = keeper_tdb_node(slot_id);
        ASSERT_NE(node, nullptr);
        // The register flag goes on the host node and, where the keeper is an RTM node, on that
        // node too, so both views of the slot agree that it holds a register.
        node->add_flags(TDB_NODE_FLAG_REG);
        const RNL_NODE_P keeper = mgr().get_slot_from_slot_id(slot_id).get_keeper_site(mgr());
        if (keeper.is_rtm()) const_cast<RTM_NODE*>(keeper.get_rtm_node())->add_flags(TDB_NODE_FLAG_REG);
        // Adds a clock edge without removing earlier ones. A second call with another clock node
        // therefore leaves the register on two clocks, which RegisterOnTwoClocksIsAnError relies
        // on.
        m_state->tdb_netlist()->create_edge_internal(clock_node, node, TDB_EDGE_FANIN_TYPE_CLOCK);
    }
    // The generated design with every second latch on a second clock, over
    // many parts of node ids.
    void build_generated_two_clocks()
    {
        // The local variable hides the fixture's path() already within its own initializer, hence
        // the explicit this.
        const std::string path = this->path("generated.blif");
        rtm_test_write_generated_blif(path, 1200, 8, 30);
        std::string text;
        std::ifstream in(path);
        std::string line;
        int latches = 0;
        while (std::getline(in, line)) {
            if (line.rfind(".inputs", 0) == 0) line += " clk2";
            // The counter moves on .latch lines alone, because && stops at other lines. Latches 0,
            // 2, 4 keep clk and latches 1, 3, 5 get clk2. The search text includes both blanks, so
            // a signal whose name merely starts with clk is not taken for the clock.
            if (line.rfind(".latch", 0) == 0 && latches++ % 2 == 1) line.replace(line.find(" clk "), 5, " clk2 ");
            text += line + "\n";
        }
        // The host netlist is chosen because callers may go on to use make_register, which needs a
        // timing node behind the keeper.
        build_blif_on_host_netlist(text.c_str());
    }
    // A solution sized to the dual graph with lag zero at its nodes: no register has moved. The
    // size must match, since lags are indexed by dual-graph node id.
    RTM_RETIMING_SOLUTION zero_solution() const
    {
        RTM_RETIMING_SOLUTION zero;
        zero.resize(m_state->dual_graph()->get_num_nodes());
        return zero;
    }

    // A clock term on a design atom, kept for the test.
    const CDB_ATOM_OTERM* clock_on(const CDB_ATOM_NODE* atom, int index)
    {
        // The index becomes part of the name, for example clk3 for index 3, so several clocks on
        // one atom can be told apart in log lines.
        m_clocks.emplace_back(const_cast<CDB_ATOM_NODE*>(atom), 10, index, "clk" + std::to_string(index));
        return &m_clocks.back();
    }
    const CDB_ATOM_NODE* atom(size_t i) const { return m_session->design().atoms->nodes().at(i); }
    static std::string name(const CDB_ATOM_OTERM* clock, bool inverted)
    {
        return rtm_clock_invert_pair_name(RTM_CLOCK_INVERT_PAIR(clock, inverted));
    }

    // Declared in the order they are built. C++ destroys members in reverse, so even without
    // TearDown the check would go before the state and the state before the session.
    std::unique_ptr<DESIGN_SESSION> m_session;
    std::unique_ptr<RTM_FLOW_STATE> m_state;
    std::unique_ptr<RTM_CLOCK_LEGALITY_CHECK> m_check;
    // A deque because clock_on hands out pointers to its elements: emplace_back on a deque leaves
    // existing elements where they are, while a vector could move them.
    std::deque<CDB_ATOM_OTERM> m_clocks;
};

// Makes a conflict record without the chip model, so victim choice can be tested on exact slot
// lists. The type 1 is what the message in RegionWhereNoClockCanLeaveIsCountedAsUnfixable prints.
RTM_DRIX_CONFLICT l_conflict(uint32_t excess, std::vector<RTM_DRIX_CONFLICT::CLOCK_SLOTS> clocks)
{
    RTM_DRIX_CONFLICT c;
    c.conflict_type = 1;
    c.num_excess_clocks = excess;
    c.illegal_drix_slots = std::move(clocks);
    return c;
}

// ---------------------------------------------------------------------------
// Victim choice
// ---------------------------------------------------------------------------

TEST_F(RtmClockLegalityCheck, VictimCountIsTheExcessCappedAtOneHundred)
{
    // The largest case needs 200 clocks with a slot each, so the design must offer at least 200
    // timed routing slots.
    build_example("s5378");
    const std::vector<int> re = slot_ids(RTM_NODE_TYPE_RE);
    ASSERT_GE(re.size(), 200u);

    // Slots of several clocks may share their dual-graph nodes, so the
    // statistic counts the restricted slots.
    struct CASE
    {
        uint32_t excess;
        size_t clocks;
        int64_t restricted;
        const char* error;
    };
    // Excess 0 removes nothing. Excess 3 with 2 clocks asks for more victims than there are and
    // trips the assertion. Excess 150 of 200 stops at 100. Excess 2 of 200 stays below the cap and
    // gives 2.
    const std::vector<CASE> cases = {
        {0, 200, 0, ""},
        {3, 2, 0, "num_victims <= conflict.illegal_drix_slots.size()"},
        {150, 200, 100, ""},
        {2, 200, 2, ""},
    };
    // The cases share one check and one constraint graph, so restrictions add up. The last case
    // picks slots that the 100-victim case has already restricted, and the statistic still rises
    // by 2.
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.excess);
        std::vector<RTM_DRIX_CONFLICT::CLOCK_SLOTS> clocks;
        // Clock i holds just slot re[i], so victims and restricted slots are equal in number, and
        // since slot counts tie, the choice falls to clock identity.
        for (size_t i = 0; i < c.clocks; ++i)
            clocks.push_back({RTM_CLOCK_INVERT_PAIR(clock_on(atom(0), static_cast<int>(i)), false), {re[i]}});
        const int64_t before = disabled();
        const unsigned int edges_before = num_edges(RBF_EDGE::RESTRICT_SLOT_USE);
        // internal_error_text gives an empty string when nothing was raised, so the cases without
        // an error compare with "".
        EXPECT_EQ(internal_error_text([&] { check().fix_single_clock_overuse(l_conflict(c.excess, clocks)); }),
                  c.error);
        EXPECT_EQ(disabled() - before, c.restricted);
        // Also covers the failing case: the assertion has to fire before the first restriction is
        // added, so a rejected record leaves the graph unchanged.
        if (c.restricted == 0) {
            EXPECT_EQ(num_edges(RBF_EDGE::RESTRICT_SLOT_USE), edges_before);
        }
        if (c.restricted == 100) {
            // The clocks tie on slot count and sit on the same atom, so the lowest clock indices
            // leave first: clocks 0 to 99 and with them re[0] to re[99].
            for (size_t i = 0; i < 100; ++i) {
                EXPECT_TRUE(restricted(re[i])) << i;
            }
        }
    }
}

TEST_F(RtmClockLegalityCheck, NoExcessOnlySaysSoWhenVerbose)
{
    build_example("s27");
    const std::vector<int> re = slot_ids(RTM_NODE_TYPE_RE);
    // The record names a clock with a slot although the excess is 0, so a check that looked at the
    // list instead of the excess would restrict re[0].
    const RTM_DRIX_CONFLICT conflict = l_conflict(0, {{RTM_CLOCK_INVERT_PAIR(clock_on(atom(0), 0), false), {re[0]}}});
    for (const bool verbose : {false, true}) {
        CFG::RTM_CLOCK_COUNT_RESTRICTIONS_VERBOSE.m_value = verbose;
        msg_clear_records();
        check().fix_single_clock_overuse(conflict);
        const std::vector<std::string> expected =
            verbose ? std::vector<std::string>{"no conflicts to fix"} : std::vector<std::string>{};
        // Compares the whole channel output, not just the presence of one line: without the option
        // nothing at all may be printed. The records are cleared in each round for that reason.
        EXPECT_EQ(rtm_channel_lines(), expected) << verbose;
        EXPECT_FALSE(restricted(re[0]));
    }
}

TEST_F(RtmClockLegalityCheck, FewestSlotsLeaveFirstAndADisqualifiedClockIsPassedOverWhole)
{
    build_example("s298");
    const std::vector<int> re = slot_ids(RTM_NODE_TYPE_RE);
    const CDB_ATOM_OTERM* five = clock_on(atom(0), 0);
    const CDB_ATOM_OTERM* two = clock_on(atom(0), 1);
    const std::vector<int> five_slots = {re[0], re[1], re[2], re[3], re[4]};

    // The 2-slot clock goes, though it comes second in the record.
    check().fix_single_clock_overuse(l_conflict(
        1, {{RTM_CLOCK_INVERT_PAIR(five, false), five_slots}, {RTM_CLOCK_INVERT_PAIR(two, false), {re[5], re[6]}}}));
    // Excess 1 asks for one clock, not one slot. With 5 slots against 2, the smaller clock leaves
    // and both of its slots are restricted.
    EXPECT_TRUE(restricted(re[5]) && restricted(re[6]));
    for (const int s : five_slots) EXPECT_FALSE(restricted(s)) << s;

    // A slot that cannot be traced: none of the 2-slot clock's slots is
    // restricted, and the 5-slot clock leaves instead.
    msg_clear_records();
    // The second record uses re[7], not yet touched, because re[5] and re[6] are already
    // restricted and could not show whether the clock was passed over.
    const int64_t before = disabled();
    // The slot -1 is what the conflict record stores for a gid without a node. It stands after
    // re[7], so the clock's slots must be examined as a whole before the first one is restricted.
    check().fix_single_clock_overuse(l_conflict(
        1, {{RTM_CLOCK_INVERT_PAIR(five, false), five_slots}, {RTM_CLOCK_INVERT_PAIR(two, false), {re[7], -1}}}));
    EXPECT_TRUE(rtm_logged("Skipping clock " + name(two, false) + "; victim slot -1 is not identifiable"));
    EXPECT_FALSE(restricted(re[7]));
    for (const int s : five_slots) EXPECT_TRUE(restricted(s)) << s;
    // Five is the size of the clock that left. The passed-over clock adds nothing, not even for
    // its good slot re[7].
    EXPECT_EQ(disabled() - before, 5);
    // One clock was to leave and one did, so passing over the first candidate does not make the
    // region unfixable.
    EXPECT_EQ(check().get_num_unfixable_regions(), 0u);
}

TEST_F(RtmClockLegalityCheck, EqualCountsGoByClockIdentityThenPolarity)
{
    build_example("s298");
    CFG::RTM_CLOCK_COUNT_RESTRICTIONS_VERBOSE.m_value = true;
    const std::vector<int> re = slot_ids(RTM_NODE_TYPE_RE);
    const CDB_ATOM_OTERM* high = clock_on(atom(3), 0);
    const CDB_ATOM_OTERM* low = clock_on(atom(1), 0);
    // The expected order rests on atom ids, so the test first makes sure that the atom picked for
    // low does have the smaller id.
    ASSERT_LT(atom(1)->get_id(), atom(3)->get_id());
    // An empty element never counts; a null clock comes first; the same clock
    // non-inverted before inverted.
    check().fix_single_clock_overuse(l_conflict(4, {{RTM_CLOCK_INVERT_PAIR(high, false), {re[0]}},
                                                    {RTM_CLOCK_INVERT_PAIR(low, true), {re[1]}},
                                                    {RTM_CLOCK_INVERT_PAIR(low, false), {re[2]}},
                                                    {RTM_CLOCK_INVERT_PAIR(nullptr, false), {re[3]}},
                                                    {RTM_CLOCK_INVERT_PAIR(high, true), {}}}));
    // Excess 4 equals the number of clocks that have a slot, so all four leave and the log shows
    // the order. The record lists them in the opposite order, re[0] to re[3], while the victims go
    // null with re[3], low with re[2], inverted low with re[1], then high with re[0].
    EXPECT_TRUE(debug_logged_in_order({
        "Skipping empty clock conflict vector for clock " + name(high, true),
        "Victimizing clock <null>",
        "Victimizing clock " + name(low, false),
        "Victimizing clock " + name(low, true),
        "Victimizing clock " + name(high, false),
    }));
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(restricted(re[static_cast<size_t>(i)])) << i;
    // Pins the log form of an inverted clock, its path followed by ", NEG", on which the expected
    // lines above depend.
    EXPECT_EQ(name(low, true), low->get_string_hpath() + ", NEG");
}

TEST_F(RtmClockLegalityCheck, OnlyRoutingAndInputSlotsCanBeRestricted)
{
    build_example("s27");
    const int ff = slot_ids(RTM_NODE_TYPE_FF).at(0);
    const std::string ff_text = mgr().get_slot_from_slot_id(ff).get_string(mgr());
    struct CASE
    {
        int slot;
        std::string error;
    };
    // The terminals are looked up without the dual-graph filter, since the untimed paths from
    // inputs and to outputs are cut out of that graph and the filtered list could be empty.
    const std::vector<CASE> cases = {
        {ff, "Do not support clock pulse restrictions on FF slot " + ff_text},
        {slot_ids(RTM_NODE_TYPE_O_TERMINAL, false).at(0), "Unexpected slot in clock pulse restriction check: "},
        {slot_ids(RTM_NODE_TYPE_B_TERMINAL, false).at(0), "Unexpected slot in clock pulse restriction check: "},
    };
    for (const CASE& c : cases) {
        const std::string text = mgr().get_slot_from_slot_id(c.slot).get_string(mgr());
        const std::string error = internal_error_text([&] {
            check().fix_single_clock_overuse(
                l_conflict(1, {{RTM_CLOCK_INVERT_PAIR(clock_on(atom(0), 0), false), {c.slot}}}));
        });
        // rfind with position 0 tests for a prefix. The second expectation asks that the message
        // also names the slot, whose text follows the fixed part.
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
        EXPECT_NE(error.find(text), std::string::npos) << error;
    }
}

TEST_F(RtmClockLegalityCheck, RegionWhereNoClockCanLeaveIsCountedAsUnfixable)
{
    build_example("s298");
    const std::vector<int> re = slot_ids(RTM_NODE_TYPE_RE);
    const CDB_ATOM_OTERM* a = clock_on(atom(0), 0);
    const CDB_ATOM_OTERM* b = clock_on(atom(0), 1);
    // Each clock has a slot that cannot be traced, so neither qualifies although one clock must
    // leave. The second also holds the good slot re[0], which has to stay unrestricted.
    const RTM_DRIX_CONFLICT unfixable =
        l_conflict(1, {{RTM_CLOCK_INVERT_PAIR(a, false), {-1}}, {RTM_CLOCK_INVERT_PAIR(b, false), {re[0], -1}}});
    check().fix_single_clock_overuse(unfixable);
    // The same record again: the counter goes up per call and does not recognise a region it has
    // counted before.
    check().fix_single_clock_overuse(unfixable);
    EXPECT_EQ(check().get_num_unfixable_regions(), 2u);
    EXPECT_TRUE(rtm_logged("Cannot fix clock overuse of type 1: no clock can leave the region"));
    EXPECT_FALSE(restricted(re[0]));
    // A region with one victim is fixed; each handle_conflicts starts the
    // count again.
    check().fix_single_clock_overuse(l_conflict(1, {{RTM_CLOCK_INVERT_PAIR(a, false), {re[1]}}}));
    EXPECT_EQ(check().get_num_unfixable_regions(), 2u);
    RTM_RETIMING_SOLUTION zero;
    zero.resize(m_state->dual_graph()->get_num_nodes());
    // With zero lags on this design there is no conflict, so the count stays at the 0 to which
    // handle_conflicts sets it.
    check().handle_conflicts(&zero);
    EXPECT_EQ(check().get_num_unfixable_regions(), 0u);
}

// ---------------------------------------------------------------------------
// Conflict record
// ---------------------------------------------------------------------------

TEST_F(RtmClockLegalityCheck, ConflictRecordTranslatesGidsToSlotsInOrder)
{
    build_example("s298");
    const std::vector<int> re = slot_ids(RTM_NODE_TYPE_RE);
    ASSERT_GE(re.size(), 3u);
    // Host conflicts name routing locations by gid while the records use slot ids; this gives the
    // gid for a known slot so the translation back can be checked.
    const auto gid = [&](int slot) { return mgr().get_slot_from_slot_id(slot).get_re_gid(); };
    // A gid no node stands for, even with a register placed there.
    const unsigned int unknown = 0x80000000u | 0x7FFFFF00u;
    m_state->drix_slot_mgr()->insert_drix_atom_from_gid(unknown, const_cast<CDB_ATOM_NODE*>(atom(0)));
    const CDB_ATOM_OTERM* a = clock_on(atom(0), 0);
    const CDB_ATOM_OTERM* b = clock_on(atom(1), 0);
    // The numbers 7, 3 and 5 differ so that a mix-up of the fields would show: 7 must come out as
    // the type and 5 as the excess.
    const LCHIP_DRIX_CONFLICT host(static_cast<LCHIP_DRIX_CONFLICT::TYPE>(7), 3, 5,
                                   {LCHIP_DRIX_CONFLICT::CLOCK{b, true, {gid(re[2]), unknown, gid(re[0])}},
                                    LCHIP_DRIX_CONFLICT::CLOCK{a, false, {}},
                                    LCHIP_DRIX_CONFLICT::CLOCK{nullptr, false, {gid(re[1])}}});
    msg_clear_records();
    const RTM_DRIX_CONFLICT record(host, mgr());
    EXPECT_EQ(record.conflict_type, 7u);
    EXPECT_EQ(record.num_excess_clocks, 5u);
    ASSERT_EQ(record.illegal_drix_slots.size(), 3u);
    EXPECT_EQ(record.illegal_drix_slots[0].first, RTM_CLOCK_INVERT_PAIR(b, true));
    // The order is the host's, not sorted by slot. The unknown gid keeps its place as -1 instead
    // of being dropped, which is how the victim choice later sees that the clock cannot be traced
    // in full.
    EXPECT_EQ(record.illegal_drix_slots[0].second, (std::vector<int>{re[2], -1, re[0]}));
    EXPECT_EQ(record.illegal_drix_slots[1].first, RTM_CLOCK_INVERT_PAIR(a, false));
    // A clock without slots keeps its place as an empty element, so positions in the record match
    // those in the host's conflict.
    EXPECT_TRUE(record.illegal_drix_slots[1].second.empty());
    EXPECT_EQ(record.illegal_drix_slots[2].first, RTM_CLOCK_INVERT_PAIR(nullptr, false));
    EXPECT_EQ(record.illegal_drix_slots[2].second, std::vector<int>{re[1]});
    EXPECT_EQ(rtm_channel_lines(), std::vector<std::string>{"WARNING: No node for gid " + std::to_string(unknown)});
}

// ---------------------------------------------------------------------------
// Construction
// ---------------------------------------------------------------------------

TEST_F(RtmClockLegalityCheck, ConstructionRecordsEveryRegisterSlotsClock)
{
    build_blif(l_two_clock_blif);
    const std::vector<int> ff = slot_ids(RTM_NODE_TYPE_FF);
    ASSERT_EQ(ff.size(), 5u);
    const auto& map = check().slot_clock_invert_map();
    EXPECT_EQ(map.size(), 5u);
    std::vector<std::string> clocks;
    for (const int s : ff) {
        ASSERT_TRUE(map.exists(s)) << s;
        clocks.push_back(rtm_clock_invert_pair_name(map.at(s)));
    }
    // Slot ids follow the latch order in the BLIF text: q1, q2, p1, p2, r1. Index 0 is therefore a
    // c1 register and index 2 a c2 register, which other tests on this design use to get one slot
    // of each clock.
    EXPECT_EQ(clocks, (std::vector<std::string>{"c1|o", "c1|o", "c2|o", "c2|o", "c1|o"}));
    // Routing slots hold no register before retiming.
    for (const int s : slot_ids(RTM_NODE_TYPE_RE, false)) EXPECT_FALSE(map.exists(s)) << s;
    // These two maps depend on options this test leaves alone; the next two tests switch them on
    // before constructing a check.
    EXPECT_TRUE(check().lab_clock_map().empty());
    EXPECT_TRUE(check().re_gid_atom_map().empty());
    EXPECT_FALSE(check().is_overuse_found());
}

TEST_F(RtmClockLegalityCheck, LogicBlockClocksAreKeptOnlyUnderTheFreeFlipFlopOption)
{
    // One clock: every block with flip-flops maps to it.
    build_example("s27");
    CFG::RTM_USE_FREE_FF_AFTER_LUT_IN_POST_FIT_RETIMER.m_value = true;
    {
        // Constructed directly and in its own block, so that it is gone before the next build
        // replaces the run state it points to.
        const RTM_CLOCK_LEGALITY_CHECK_T10 t10(m_state.get());
        EXPECT_FALSE(t10.lab_clock_map().empty());
        for (auto it = t10.lab_clock_map().begin(); it != t10.lab_clock_map().end(); ++it)
            EXPECT_EQ(it->second->get_string_hpath(), "clk|o");
    }

    // A flip-flop of the second clock in the first one's block.
    build_blif(l_two_clock_blif);
    const CDB_ATOM_NODE* q1 = rtm_test_atom(*m_session, "q1");
    CDB_ATOM_NODE* p1 = const_cast<CDB_ATOM_NODE*>(rtm_test_atom(*m_session, "p1"));
    ASSERT_TRUE(q1 != nullptr && p1 != nullptr);
    // The shared location index puts both registers in one logic block, whose map entry can hold a
    // single clock: with c1 and c2 meeting there, construction must stop at the assertion.
    p1->set_location_index(q1->get_location_index());
    CFG::RTM_USE_FREE_FF_AFTER_LUT_IN_POST_FIT_RETIMER.m_value = true;
    EXPECT_EQ(internal_error_text([&] { RTM_CLOCK_LEGALITY_CHECK_T10 t10(m_state.get()); }),
              "m_lab_clock_map[xy] == phys_clk_oterm");
    // The clash of clocks is still in the design, but with the option off the map is not filled,
    // so construction succeeds.
    CFG::RTM_USE_FREE_FF_AFTER_LUT_IN_POST_FIT_RETIMER.m_value = false;
    const RTM_CLOCK_LEGALITY_CHECK_T10 without(m_state.get());
    EXPECT_TRUE(without.lab_clock_map().empty());
}

TEST_F(RtmClockLegalityCheck, FirstRegisterMarkedForARoutingLocationStays)
{
    build_blif(l_two_clock_blif);
    const unsigned int gid = mgr().get_slot_from_slot_id(slot_ids(RTM_NODE_TYPE_RE).at(0)).get_re_gid();
    std::vector<CDB_ATOM_NODE*> marked;
    for (const char* n : {"q2", "p2"}) {
        CDB_ATOM_NODE* a = const_cast<CDB_ATOM_NODE*>(rtm_test_atom(*m_session, n));
        ASSERT_NE(a, nullptr);
        // The register kind together with a gid as location index is what marks an atom as placed
        // in a routing location. Both atoms get the same gid here, so they compete for one map
        // entry.
        a->set_element_kind(CUT_REGISTER_KIND_DRIX);
        a->set_location_index(static_cast<int>(gid));
        marked.push_back(a);
    }
    CFG::RTM_SUPPORT_PLACEHOLDER_DRIX.m_value = true;
    const RTM_CLOCK_LEGALITY_CHECK_T10 t10(m_state.get());
    ASSERT_EQ(t10.re_gid_atom_map().size(), 1u);
    // The atom with the lower id is expected to be met first. The test compares ids instead of
    // assuming that q2 comes before p2.
    const CDB_ATOM_NODE* first = marked[0]->get_id() < marked[1]->get_id() ? marked[0] : marked[1];
    EXPECT_EQ(t10.re_gid_atom_map().at(gid), first);
}

// ---------------------------------------------------------------------------
// Population and clock changes
// ---------------------------------------------------------------------------

TEST_F(RtmClockLegalityCheck, UnretimedBundledExampleIsLegalAndGetsNoConstraints)
{
    for (const char* example : {"s27", "s298"}) {
        SCOPED_TRACE(example);
        // Built before the verbose options are set, so the lines they cause come from the check
        // and not from the build.
        build_example(example);
        CFG::RTM_CLOCK_COUNT_RESTRICTIONS_EXTRA_VERBOSE.m_value = true;
        CFG::RTM_CLOCK_COUNT_RESTRICTIONS_VERBOSE.m_value = true;
        RTM_RETIMING_SOLUTION zero;
        zero.resize(m_state->dual_graph()->get_num_nodes());
        const uint32_t edges = m_state->constraint_graph()->get_num_edges();
        const int64_t before = disabled();
        msg_clear_records();
        EXPECT_FALSE(check().handle_conflicts(&zero));
        EXPECT_EQ(m_state->constraint_graph()->get_num_edges(), edges);
        EXPECT_EQ(disabled(), before);
        // Before retiming no routing slot holds a register, so there is nothing to put into the
        // chip model, even though the design has flip-flops.
        EXPECT_EQ(check().lchip_mgr().get_num_placed(), 0u);
        // Proves that the population ran and that its messages were being recorded; without that,
        // the missing clock-change line below would show nothing.
        EXPECT_TRUE(rtm_logged("populate clock map"));
        EXPECT_FALSE(rtm_logged_containing("has changed clock"));
        // The second example is thus built under default options, like the first.
        cfg_clear_all();
    }
}

TEST_F(RtmClockLegalityCheck, BypassedFlipFlopIsComparedWithItsRecordedClock)
{
    build_blif(l_two_clock_blif);
    CDB_ATOM_NODE* q1 = const_cast<CDB_ATOM_NODE*>(rtm_test_atom(*m_session, "q1"));
    // Set before the first call of check(), so construction as well as the comparison sees the
    // flip-flop as bypassed.
    q1->set_param("bypassed", "true");
    CFG::RTM_CLOCK_COUNT_RESTRICTIONS_VERBOSE.m_value = true;
    const RTM_RETIMING_SOLUTION zero = zero_solution();
    const uint32_t edges = m_state->constraint_graph()->get_num_edges();
    EXPECT_FALSE(check().handle_conflicts(&zero));
    // The log line shows that the bypassed path was taken. Its clock then equals the one recorded
    // at construction, so neither a message nor a constraint follows.
    EXPECT_TRUE(rtm_logged("Found bypassed FF q1"));
    EXPECT_FALSE(rtm_logged_containing("has changed clock"));
    EXPECT_EQ(m_state->constraint_graph()->get_num_edges(), edges);
}

TEST_F(RtmClockLegalityCheck, RoutingSlotRegisterGoesIntoTheChipModelUnlessTheFitPlacedOneThere)
{
    build_blif_on_host_netlist(l_two_clock_blif);
    CFG::RTM_CLOCK_COUNT_RESTRICTIONS_EXTRA_VERBOSE.m_value = true;
    const int re = slot_ids(RTM_NODE_TYPE_RE).at(0);
    const unsigned int gid = mgr().get_slot_from_slot_id(re).get_re_gid();
    // The routing slot now holds a register on c1, borrowed from the first flip-flop slot, as if
    // retiming had moved one there.
    make_register(re, clock_node_of(slot_ids(RTM_NODE_TYPE_FF).at(0)));
    const RTM_RETIMING_SOLUTION zero = zero_solution();

    EXPECT_FALSE(check().handle_conflicts(&zero));
    EXPECT_TRUE(rtm_logged("        Adding RE clock c1|o [NON-INVERTED]"));
    // One routing register, one placement: the design's own five flip-flops are not counted.
    EXPECT_EQ(check().lchip_mgr().get_num_placed(), 1u);
    // Every call starts from an empty model.
    EXPECT_FALSE(check().handle_conflicts(&zero));
    // Would be 2 if the second call had added to the model left by the first.
    EXPECT_EQ(check().lchip_mgr().get_num_placed(), 1u);

    // A register the fit placed at that gid: the slot is only checked for a
    // clock change, and its clock is the one recorded at construction.
    CFG::RTM_SUPPORT_PLACEHOLDER_DRIX.m_value = true;
    CDB_ATOM_NODE* q2 = const_cast<CDB_ATOM_NODE*>(rtm_test_atom(*m_session, "q2"));
    q2->set_element_kind(CUT_REGISTER_KIND_DRIX);
    q2->set_location_index(static_cast<int>(gid));
    // A separate check is needed because the maps are filled at construction: the one held by
    // m_check was made before q2 was marked and would not know of it.
    RTM_CLOCK_LEGALITY_CHECK_T10 fit_placed(m_state.get());
    ASSERT_TRUE(fit_placed.re_gid_atom_map().exists(gid));
    ASSERT_TRUE(fit_placed.slot_clock_invert_map().exists(re));
    // The first runs logged "Adding RE clock", so the records must be cleared before its absence
    // can be tested.
    msg_clear_records();
    EXPECT_FALSE(fit_placed.handle_conflicts(&zero));
    EXPECT_FALSE(rtm_logged_containing("Adding RE clock"));
    EXPECT_FALSE(rtm_logged_containing("has changed clock"));
}

TEST_F(RtmClockLegalityCheck, RegisterOnTwoClocksIsAnError)
{
    build_blif_on_host_netlist(l_two_clock_blif);
    const int re = slot_ids(RTM_NODE_TYPE_RE).at(0);
    const std::vector<int> ff = slot_ids(RTM_NODE_TYPE_FF);
    make_register(re, clock_node_of(ff.at(0)));
    // This adds a second clock edge to the same keeper: slot 0 is on c1 and slot 2 on c2.
    make_register(re, clock_node_of(ff.at(2)));
    // The clocks are named in the host's clock-edge order.
    std::vector<std::string> names;
    // The message lists the clocks in the order of the node's edges, which need not be the order
    // of the two calls, so the expected names are read from the edges.
    for (TDB_EDGE_ITER it = keeper_tdb_node(re)->begin_clock_edges(); it != TDB_NODE::end_edges(); ++it)
        names.push_back((*it)->get_src_node() == clock_node_of(ff.at(0)) ? "c1|o" : "c2|o");
    ASSERT_EQ(names.size(), 2u);
    const RTM_RETIMING_SOLUTION zero = zero_solution();
    const std::string error = internal_error_text([&] { check().handle_conflicts(&zero); });
    EXPECT_EQ(error.rfind("Have multiple different clocks connected to tdb node ", 0), 0u) << error;
    EXPECT_NE(error.find(": " + names[0] + " and " + names[1]), std::string::npos) << error;
}

TEST_F(RtmClockLegalityCheck, OverusedRegionRestrictsAVictimThroughHandleConflicts)
{
    build_blif_on_host_netlist(l_shared_region_blif);
    const std::vector<int> ff = slot_ids(RTM_NODE_TYPE_FF);
    const std::vector<int> re = slot_ids(RTM_NODE_TYPE_RE);
    TDB_NODE* clocks[2] = {clock_node_of(ff.at(0)), clock_node_of(ff.at(2))};
    // Alternates the clocks over the routing slots by id, so that slots near each other get
    // different clocks and regions end up with both.
    for (size_t i = 0; i < re.size(); ++i) make_register(re[i], clocks[i % 2]);
    const RTM_RETIMING_SOLUTION zero = zero_solution();
    DEV_DEVICE* device = DMGR_UTILITY::get_current_device();

    // Within the limit: legal, nothing added.
    device->set_drix_region_clock_limit(2);
    const int64_t before = disabled();
    EXPECT_FALSE(check().handle_conflicts(&zero));
    EXPECT_EQ(disabled(), before);

    // One clock per region: every region with both clocks gives one up.
    device->set_drix_region_clock_limit(1);
    // Populates the model directly to obtain the conflicts from which the expected number is
    // worked out. handle_conflicts starts again from an empty model, so this extra run does not
    // change what it finds.
    const std::vector<LCHIP_DRIX_CONFLICT> conflicts = [&] {
        check().populate_clock_map(&zero);
        return check().lchip_mgr().get_illegal_drix_re_gids();
    }();
    ASSERT_FALSE(conflicts.empty());
    int64_t victims = 0;
    for (const LCHIP_DRIX_CONFLICT& c : conflicts) {
        // Two clocks in a region against a limit of 1 leave exactly one to remove.
        EXPECT_EQ(c.get_num_clocks_to_remove(), 1u);
        const RTM_DRIX_CONFLICT record(c, mgr());
        // Equal counts go by the clock's atom: the first clock's slots leave.
        std::vector<size_t> order = {0, 1};
        const auto id = [&](size_t i) {
            return record.illegal_drix_slots[i].first.clock_oterm->get_my_node()->get_id();
        };
        // Repeats the victim rule for two clocks: fewer slots leave, and on a tie the lower atom
        // id. With 3 and 2 slots the order becomes {1, 0} and 2 is added to the sum; with 2 and 2
        // the ids decide.
        if (record.illegal_drix_slots[0].second.size() > record.illegal_drix_slots[1].second.size() ||
            (record.illegal_drix_slots[0].second.size() == record.illegal_drix_slots[1].second.size() && id(1) < id(0)))
            order = {1, 0};
        victims += static_cast<int64_t>(record.illegal_drix_slots[order[0]].second.size());
    }
    EXPECT_GT(victims, 0);
    EXPECT_TRUE(check().handle_conflicts(&zero));
    // The statistic must grow by the slots of the chosen clocks summed over the regions, which
    // ties the whole run to the victim rule tested on hand-made records.
    EXPECT_EQ(disabled() - before, victims);
    EXPECT_EQ(check().get_num_unfixable_regions(), 0u);
    // The limit was set on the device object and not through the configuration, so the test puts
    // it back itself.
    device->set_drix_region_clock_limit(0);
}

// The keepers of a large netlist are looked up on the workers: a generated
// design on two clocks, with a register of either clock in every routing
// slot, fills the chip model as one worker does, region by region, with the
// registers of each clock in the same order.
TEST_F(RtmClockLegalityCheck, SlotClocksOnWorkersAreThoseOfOneWorker)
{
    build_generated_two_clocks();
    ASSERT_GT(m_state->dual_graph()->get_num_edges(), 2 * 4096u);
    std::vector<std::string> images[2];
    // Round 0 with one worker gives the reference and round 1 repeats the work with three. The
    // claim is scoped, so it ends with the round.
    for (int k = 0; k < 2; ++k) {
        const PUT_SCOPED_PARALLEL_CLAIM workers(k == 0 ? 1 : 3, 0, false);
        // The map is filled in the constructor, so the old check must go for the work to be done
        // again under the current claim.
        m_check.reset();
        for (const auto& entry : check().slot_clock_invert_map())
            images[k].push_back(std::to_string(entry.first) + " " + rtm_clock_invert_pair_name(entry.second));
    }
    // Guards against two empty or tiny lists that would be equal without proving anything.
    EXPECT_GT(images[0].size(), 100u);
    EXPECT_EQ(images[1], images[0]);
}

TEST_F(RtmClockLegalityCheck, PopulationOnWorkersPlacesAsOneWorker)
{
    build_generated_two_clocks();
    ASSERT_GT(m_state->tdb_netlist()->get_node_count(), 2 * 4096);
    const std::vector<int> ff = slot_ids(RTM_NODE_TYPE_FF);
    const std::vector<int> re = slot_ids(RTM_NODE_TYPE_RE);
    ASSERT_GE(ff.size(), 2u);
    TDB_NODE* clocks[2] = {clock_node_of(ff.at(0)), nullptr};
    // Looks for the first flip-flop slot on another clock than the first slot's. If there were
    // none, the loop would end with both entries equal, which the assertion after it catches.
    for (const int slot : ff)
        if ((clocks[1] = clock_node_of(slot)) != clocks[0]) break;
    ASSERT_NE(clocks[1], clocks[0]);
    for (size_t i = 0; i < re.size(); ++i) make_register(re[i], clocks[i % 2]);
    const RTM_RETIMING_SOLUTION zero = zero_solution();
    DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
    // A limit of 1 turns regions with both clocks into conflicts, and the conflict list is how the
    // test sees what the chip model holds.
    device->set_drix_region_clock_limit(1);
    std::vector<std::string> images[2];
    for (int k = 0; k < 2; ++k) {
        const PUT_SCOPED_PARALLEL_CLAIM workers(k == 0 ? 1 : 4, 0, false);
        // Unlike in the previous test the check is kept, because here the population is repeated
        // and not the construction.
        check().populate_clock_map(&zero);
        for (const LCHIP_DRIX_CONFLICT& c : check().lchip_mgr().get_illegal_drix_re_gids()) {
            // The line holds type, region, excess, clocks and gids in the order given, so the
            // comparison fails not just on different registers but also on the same ones placed in
            // another order.
            std::string line = std::to_string(c.get_type()) + " " + std::to_string(c.get_region()) + " " +
                               std::to_string(c.get_num_clocks_to_remove());
            for (const LCHIP_DRIX_CONFLICT::CLOCK& clock : c.get_clocks()) {
                line += " | " + name(std::get<0>(clock), std::get<1>(clock));
                for (const unsigned int gid : std::get<2>(clock)) line += " " + std::to_string(gid);
            }
            images[k].push_back(line);
        }
    }
    device->set_drix_region_clock_limit(0);
    EXPECT_GT(images[0].size(), 10u);
    EXPECT_EQ(images[1], images[0]);
}

TEST_F(RtmClockLegalityCheck, ClockOrPolarityChangeIsReported)
{
    build_blif(l_two_clock_blif);
    const int q1_slot = slot_ids(RTM_NODE_TYPE_FF).at(0);
    const RTM_DRIX_SLOT slot = mgr().get_slot_from_slot_id(q1_slot);
    const RNL_NODE_P keeper = slot.get_keeper_site(mgr());
    // The clock recorded at construction is the reference for the comparisons below, taken from
    // the q1 slot.
    const RTM_CLOCK_INVERT_PAIR orig = check().slot_clock_invert_map().at(q1_slot);
    const CDB_ATOM_OTERM* other = check().slot_clock_invert_map().at(slot_ids(RTM_NODE_TYPE_FF).at(2)).clock_oterm;
    ASSERT_NE(orig.clock_oterm, other);
    const std::string node = keeper.get_string_name(m_state->rnl_netlist());

    // The last argument turns a change into an internal error. With the recorded clock and
    // polarity it makes no difference: the result is false and nothing is raised.
    EXPECT_FALSE(check().clock_changed(keeper, slot, orig.clock_oterm, orig.inverted, true));
    struct CASE
    {
        const CDB_ATOM_OTERM* clock;
        bool inverted;
        const char* now;
    };
    // One case changes the polarity alone and the other the clock alone, so each must count as a
    // change by itself.
    for (const CASE& c : {CASE{orig.clock_oterm, !orig.inverted, "c1|o [INVERTED]"},
                          CASE{other, orig.inverted, "c2|o [NON_INVERTED]"}}) {
        msg_clear_records();
        EXPECT_TRUE(check().clock_changed(keeper, slot, c.clock, c.inverted, false));
        EXPECT_TRUE(rtm_logged("Source clock for " + node +
                               " has changed clock due to retiming: Orig c1|o [NON_INVERTED] != " + c.now));
        // Repeats the same change with the last argument set, where it must end in the error
        // instead of a log line and a true result.
        EXPECT_EQ(internal_error_text([&] { check().clock_changed(keeper, slot, c.clock, c.inverted, true); }),
                  "Unexpected change of clock");
    }
    // A slot without a record counts as changed (a developer assertion).
    const RTM_DRIX_SLOT re = mgr().get_slot_from_slot_id(slot_ids(RTM_NODE_TYPE_RE).at(0));
    const RNL_NODE_P re_keeper = re.get_keeper_site(mgr());
    // Raised even though the last argument is false: a missing record is an error in itself, not a
    // kind of change.
    EXPECT_EQ(internal_error_text([&] { check().clock_changed(re_keeper, re, other, false, false); }),
              "No original clock when checking clock change for " + re_keeper.get_string_name(m_state->rnl_netlist()));
}

TEST_F(RtmClockLegalityCheck, BoundedConstraintUndoesTheMove)
{
    build_example("s298");
    const RTM_DRIX_SLOT slot = mgr().get_slot_from_slot_id(slot_ids(RTM_NODE_TYPE_RE).at(10));
    const RNL_NODE_P keeper = slot.get_keeper_site(mgr());
    const RTM_DUAL_GRAPH& dg = *m_state->dual_graph();
    const RDG_EDGE& edge = dg.get_edge(static_cast<unsigned int>(dg.find_edge(slot)));
    const unsigned int host = dg.get_host_node_id();
    // Neither end may be the host node, because the expected constraint runs between the host and
    // one end; if they coincided, the direction could not be checked.
    ASSERT_NE(edge.get_src_node_id(), host);
    ASSERT_NE(edge.get_dst_node_id(), host);

    struct CASE
    {
        int lag;
        uint32_t from;
        uint32_t to;
    };
    // The sign of the lag picks the constraint: lag 2 gives an edge from the host to the source
    // node, lag -1 an edge from the destination node to the host. The weight is -1 both times, so
    // it does not follow the size of the lag.
    for (const CASE& c : {CASE{2, host, edge.get_src_node_id()}, CASE{-1, edge.get_dst_node_id(), host}}) {
        SCOPED_TRACE(c.lag);
        RTM_RETIMING_SOLUTION solution;
        solution.resize(dg.get_num_nodes());
        // Both ends get the same nonzero lag, which is the precondition of add_bounded_constraint;
        // the last part of the test shows what happens otherwise.
        solution.get_r_vector()[edge.get_src_node_id()] = c.lag;
        solution.get_r_vector()[edge.get_dst_node_id()] = c.lag;
        const unsigned int bounded = num_edges(RBF_EDGE::BOUNDED);
        check().add_bounded_constraint(keeper, slot, &solution);
        EXPECT_TRUE(check().is_overuse_found());
        ASSERT_EQ(num_edges(RBF_EDGE::BOUNDED), bounded + 1);
        const RTM_CONSTRAINT_GRAPH& cg = *m_state->constraint_graph();
        // A new constraint is appended, so it is the last edge of the graph. The count taken
        // before the call shows that exactly one was added.
        const RBF_EDGE& added = cg.get_edge(cg.get_num_edges() - 1);
        EXPECT_EQ(added.get_src_node_id(), c.from);
        EXPECT_EQ(added.get_dst_node_id(), c.to);
        EXPECT_EQ(added.get_weight(), -1);
    }

    // Unequal or zero lags are a developer assertion.
    const std::string node = keeper.get_string_name(m_state->rnl_netlist());
    // The pair 1 and 2 breaks the rule that both ends moved alike. The pair 0 and 0 is equal, but
    // then there is no move to undo.
    for (const std::pair<int, int>& lags : {std::pair<int, int>{1, 2}, std::pair<int, int>{0, 0}}) {
        RTM_RETIMING_SOLUTION solution;
        solution.resize(dg.get_num_nodes());
        solution.get_r_vector()[edge.get_src_node_id()] = lags.first;
        solution.get_r_vector()[edge.get_dst_node_id()] = lags.second;
        EXPECT_EQ(internal_error_text([&] { check().add_bounded_constraint(keeper, slot, &solution); }),
                  "unexpected rval: src=" + std::to_string(lags.first) + " dst=" + std::to_string(lags.second) +
                      " for " + node);
    }
}

}  // namespace
