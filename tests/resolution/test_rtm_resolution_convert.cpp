// Slot conversion records from a round's queues: the clock derivation of
// one register, the instruction of a slot, the second phase's pending list,
// a new register outside a round, and the retiming-depth statistics.
#include <gtest/gtest.h>

#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "host/msg/msg.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_stats.h"
#include "rtm/conversion/rtm_tdb_netlist_mgr.h"
#include "rtm/netlist/rtm_drix_slot.h"
#include "tests/support/rtm_test_graphs.h"
#include "tests/support/rtm_test_resolution_round.h"
#include "tests/support/rtm_test_run_state.h"
#include "tests/support/rtm_test_support.h"

namespace {

// Each test gets its own fixture with a round that is not open yet. A test that needs the early
// flag sets it before calling open(); the fresh-record test never opens the round, and the
// statistics test first relies on there being no queues.
class RtmResolutionConvert : public ::testing::Test
{
protected:
    // The depth statistics are checked through debug lines on the "rtm" channel, so its level is
    // raised here and put back to -1 in the destructor.
    RtmResolutionConvert() : m_round("register_chain", s_register_chain_blif) { msg_set_debug_channel("rtm", 2); }
    ~RtmResolutionConvert() override
    {
        // Several tests turn the early flag on. m_round is still alive in the destructor body,
        // because members are destroyed only after it has run.
        m_round.m_run.state().set_early_rtm(false);
        msg_set_debug_channel("rtm", -1);
    }

    RTM_FLOW_STATE& state() { return m_round.m_run.state(); }
    const RTM_DRIX_SLOT_MGR& slots() { return m_round.m_run.slots(); }
    // Goes from the edge to its slot id in the graph, then to the slot in the manager. The slot is
    // returned by value.
    RTM_DRIX_SLOT slot(unsigned int edge)
    {
        return slots().get_slot_from_slot_id(m_round.m_run.graph().get_edge(edge).get_drix_slot_id());
    }
    // Builds a new record on each call, so a value set on one record never shows up in the next
    // one.
    RTM_DRIX_CONVERT_INFO fresh(unsigned int edge) { return RTM_DRIX_CONVERT_INFO(slot(edge), slots()); }
    // Must stay a reference: the tests call clear() on the result to empty the manager's own list.
    RTM_DRIX_CONVERT_INFO_COLLECTION& pending() { return state().tdb_netlist_mgr()->get_convert_info(); }
    // A slot edge without a register at round start.
    unsigned int empty_edge()
    {
        // Takes the lowest edge id with a zero register count, so repeated calls agree as long as
        // the graph does not change.
        for (unsigned int e = 0; e < m_round.m_run.graph().get_num_edges(); ++e)
            if (m_round.m_run.graph().get_edge(e).get_reg_count() == 0) return e;
        // ADD_FAILURE does not stop the test. It goes on with edge 0, so later failures in the
        // same test may only follow from this one.
        ADD_FAILURE() << "every slot holds a register";
        return 0;
    }
    // One register whose clock comes from `origin`.
    static QUEUE_POWERS_UP_INFO reg(unsigned int origin, bool high = false, int depth = 0)
    {
        QUEUE_POWERS_UP_INFO r;
        r.m_origin_edge = origin;
        // Clock origin and name come from the same edge here. Passing -1u gives a register with
        // neither.
        r.m_name_edge = origin;
        r.m_power_up = high;
        r.m_depth = depth;
        return r;
    }

    RTM_TEST_RESOLUTION_ROUND m_round;
};

TEST_F(RtmResolutionConvert, FreshRecord)
{
    const unsigned int q1 = m_round.edge("q1");
    const unsigned int empty = empty_edge();
    const RTM_DRIX_CONVERT_INFO kept = fresh(q1);
    EXPECT_EQ(kept.m_slot_id, slot(q1).get_id());
    EXPECT_EQ(kept.get_slot_type(), slot(q1).get_type());
    EXPECT_TRUE(kept.get_was_reg());
    EXPECT_TRUE(kept.get_dont_care());
    // Compares the whole flag word, so an extra bit in a new record would fail here even if the
    // getters above still agreed.
    EXPECT_EQ(kept.m_flags, RTM_DRIX_CONVERT_INFO::FLAG_WAS_REG | RTM_DRIX_CONVERT_INFO::FLAG_POWER_UP_DONT_CARE);
    EXPECT_EQ(kept.m_clk_re_hop_id, -1);
    EXPECT_EQ(kept.m_name_edge, RTM_DRIX_CONVERT_INFO::NO_NAME_EDGE);
    EXPECT_EQ(kept.m_clk_src_node, nullptr);
    for (const int d : kept.m_delays.m_delays) EXPECT_EQ(d, RTM_DRIX_DELAYS::NO_DELAY);
    EXPECT_EQ(fresh(empty).m_flags, RTM_DRIX_CONVERT_INFO::FLAG_POWER_UP_DONT_CARE);
}

TEST_F(RtmResolutionConvert, EarlyRetimingClockHasNoHopAndNoInversion)
{
    state().set_early_rtm(true);
    m_round.open();
    const unsigned int q1 = m_round.edge("q1");
    const unsigned int empty = empty_edge();
    RTM_DRIX_CONVERT_INFO info = fresh(empty);
    // A fresh record already has hop -1. Setting 5 and the inverted flag first makes the checks
    // below prove that the call overwrites both values.
    info.m_clk_re_hop_id = 5;
    info.set_clock_inverted(true);
    // The two q1 arguments are the clock origin and the name edge, and the two flags after them
    // are power-up and don't-care, here true and false. The final true asks for the clock input to
    // be captured.
    ASSERT_TRUE(m_round.m_res->derive_reg_info_helper(slot(empty), q1, q1, true, false, &info, true));
    EXPECT_EQ(info.m_clk_re_hop_id, -1);
    EXPECT_FALSE(info.get_clock_inverted());
    EXPECT_TRUE(info.get_is_reg());
    EXPECT_TRUE(info.get_power_up());
    EXPECT_FALSE(info.get_dont_care());
    EXPECT_EQ(info.m_name_edge, q1);
    EXPECT_NE(info.m_clk_src_node, nullptr);
    ASSERT_NE(info.m_clk_iterm, nullptr);
    EXPECT_NE(info.m_clk_iterm->get_source(1), nullptr);
    // The FF flag follows the type of the slot that receives the register, not that of q1's slot.
    EXPECT_EQ(info.get_is_ff(), slot(empty).get_type() == RTM_NODE_TYPE_FF);

    // Without capture the clock input stays unset.
    RTM_DRIX_CONVERT_INFO plain = fresh(empty);
    ASSERT_TRUE(m_round.m_res->derive_reg_info_helper(slot(empty), q1, q1, false, true, &plain, false));
    EXPECT_EQ(plain.m_clk_iterm, nullptr);
    // Capture affects only the clock input: the clock source node is the same with and without it.
    EXPECT_EQ(plain.m_clk_src_node, info.m_clk_src_node);
}

TEST_F(RtmResolutionConvert, PostFitClockFromTheSourceRegistersLeaf)
{
    m_round.open();
    const unsigned int q1 = m_round.edge("q1");
    const unsigned int empty = empty_edge();
    RTM_DRIX_CONVERT_INFO info = fresh(empty);
    ASSERT_TRUE(m_round.m_res->derive_reg_info_helper(slot(empty), q1, q1, false, true, &info, true));
    // The early flag is not set in this test, so the same kind of call now has to find a real hop,
    // where the early one resets it to -1.
    EXPECT_NE(info.m_clk_re_hop_id, -1);
    EXPECT_FALSE(info.get_clock_inverted());
    // Only early retiming captures the clock input.
    EXPECT_EQ(info.m_clk_iterm, nullptr);

    // A register without origin.
    SCOPED_OPTION<decltype(RTM_CFG::RTM_VARIABLE_LATENCY_NODE_NOT_ALWAYS_REG)> vlat(
        RTM_CFG::RTM_VARIABLE_LATENCY_NODE_NOT_ALWAYS_REG, false);
    // With the option off, an origin of -1 is an internal error. The message names the slot being
    // filled, since there is no source to name.
    EXPECT_EQ(internal_error_text(
                  [&] { m_round.m_res->derive_reg_info_helper(slot(empty), -1u, -1u, false, true, &info, false); }),
              "Variable latency enabled but no source for slot " + m_round.m_run.keeper_name(empty));
}

// A register that stays in its own slot takes the clock saved before
// retiming: its hop and its clock delays.
TEST_F(RtmResolutionConvert, PostFitClockOfAKeptSlotIsTheSavedOne)
{
    m_round.open();
    const unsigned int q1 = m_round.edge("q1");
    const RTM_TDB_NETLIST_MGR& mgr = *state().tdb_netlist_mgr();
    ASSERT_TRUE(mgr.has_original_node_info(slot(q1).get_id()));
    const RTM_ORIGINAL_NODE_INFO& saved = mgr.get_original_node_info(slot(q1).get_id());
    ASSERT_NE(saved.m_clk_oterm, nullptr);
    // A fresh record carries -1 as its hop. If the saved hop were -1 too, the comparison below
    // would pass without anything having been copied.
    ASSERT_NE(saved.m_clk_re_hop_id, -1);
    SCOPED_OPTION<decltype(RTM_CFG::RTM_RESOLUTION_VERBOSE)> verbose(RTM_CFG::RTM_RESOLUTION_VERBOSE, true);
    RTM_DRIX_CONVERT_INFO info = fresh(q1);
    // Slot and origin are both q1, which is what selects the saved clock. The previous test fills
    // a different slot from q1 and so does not cover this path.
    ASSERT_TRUE(m_round.m_res->derive_reg_info_helper(slot(q1), q1, q1, false, true, &info, true));
    EXPECT_EQ(info.m_clk_re_hop_id, saved.m_clk_re_hop_id);
    for (size_t i = 0; i < std::size(info.m_delays.m_delays); ++i)
        EXPECT_EQ(info.m_delays.m_delays[i], saved.m_clk_delays.m_delays[i]) << i;
    EXPECT_TRUE(rtm_logged_containing("Reusing clock info for slot "));
}

// The instruction of a slot from its queue, whether the atom manager records
// it, and the phase.
TEST_F(RtmResolutionConvert, InstructionTable)
{
    state().set_early_rtm(true);
    m_round.open();
    const unsigned int q1 = m_round.edge("q1");
    const unsigned int empty = empty_edge();
    const bool q1_is_ff = slot(q1).get_type() == RTM_NODE_TYPE_FF || slot(q1).is_drix_pre_placed();
    // The rows for q1 below name FF instructions outright, so they hold only if q1 is an FF or
    // pre-placed. The rows for the empty slot choose their expectation from empty_is_ff instead.
    ASSERT_TRUE(q1_is_ff);
    const bool empty_is_ff = slot(empty).get_type() == RTM_NODE_TYPE_FF || slot(empty).is_drix_pre_placed();

    // What the loop sets up: no register and the bypass mark, one register with m_reg set, or one
    // register with m_reg clear.
    enum QUEUE
    {
        EMPTY_BYPASSED,
        KEPT,
        CHANGED
    };
    struct CASE
    {
        unsigned int edge;
        QUEUE queue;
        bool in_map;
        bool atom_phase;
        REG_INFO_INSTRUCTION expected;
        bool is_reg_after;
    };
    // Columns are edge, queue, in_map, atom_phase, instruction and the register flag afterwards.
    // For example, q1 with KEPT and not in the map gives NOOP in the first phase but
    // ADD_INFO_AS_REG in the atom phase, while CHANGED gives ADD_INFO_AS_REG already in the first.
    const std::vector<CASE> cases = {
        {q1, EMPTY_BYPASSED, false, false, ADD_INFO_AS_NON_REG, false},
        {q1, EMPTY_BYPASSED, true, true, BYPASS_FF_AS_NON_REG, false},
        {empty, EMPTY_BYPASSED, true, false, empty_is_ff ? BYPASS_FF_AS_NON_REG : RESTORE_RE_AS_NON_REG, !empty_is_ff},
        {empty, KEPT, false, true, empty_is_ff ? ADD_INFO_AS_REG : NOOP, true},
        {q1, KEPT, false, false, NOOP, true},
        {q1, KEPT, false, true, ADD_INFO_AS_REG, true},
        {q1, KEPT, true, true, RESTORE_FF_AS_REG, true},
        {q1, CHANGED, false, false, ADD_INFO_AS_REG, true},
        {q1, CHANGED, true, false, RESTORE_FF_AS_REG, true},
        {empty, CHANGED, true, false, empty_is_ff ? RESTORE_FF_AS_REG : ENABLE_RE_AS_REG, true},
    };
    for (const CASE& c : cases) {
        // The rows share two edges and s refers to the live state, so queue, bypass and m_reg are
        // all set again for each row. Otherwise a row would depend on the one before it.
        RES_EDGE_STATE& s = m_round.state(c.edge);
        s.m_q.clear();
        s.m_bypassed = c.queue == EMPTY_BYPASSED;
        s.m_reg = c.queue == KEPT;
        // KEPT and CHANGED push the same register, with q1 as origin even on the empty edge. Only
        // m_reg tells them apart.
        if (c.queue != EMPTY_BYPASSED) s.push(reg(q1));
        RTM_DRIX_CONVERT_INFO info = fresh(c.edge);
        info.set_is_reg(true);  // an in-map record that becomes a register
        EXPECT_EQ(m_round.m_res->derive_reg_info(c.edge, c.in_map, &info, c.atom_phase), c.expected)
            << "edge " << c.edge << " queue " << c.queue << " in_map " << c.in_map << " atom " << c.atom_phase;
        // The flag was preset to true, so false shows that the call cleared it. True can simply be
        // the preset value left alone, as in the NOOP rows.
        EXPECT_EQ(info.get_is_reg(), c.is_reg_after) << "edge " << c.edge << " queue " << c.queue;
        // Looks at the slot type alone, whereas the choice of instruction also counts a pre-placed
        // slot as an FF.
        EXPECT_EQ(info.get_is_ff(), slot(c.edge).get_type() == RTM_NODE_TYPE_FF);
    }

    // Broken states.
    RES_EDGE_STATE& s = m_round.state(q1);
    // An empty queue is legal only together with the bypass mark; without it the register would
    // have vanished unexplained.
    s.m_q.clear();
    s.m_bypassed = false;
    RTM_DRIX_CONVERT_INFO info = fresh(q1);
    EXPECT_EQ(internal_error_text([&] { m_round.m_res->derive_reg_info(q1, false, &info, false); }),
              "state.m_q.size() != 0 || state.m_bypassed");
    // The queue state is legal again, so the next error comes from the record: one that is in the
    // map must already be marked as a register, even when its slot ends up bypassed.
    s.m_bypassed = true;
    info.set_is_reg(false);
    EXPECT_EQ(internal_error_text([&] { m_round.m_res->derive_reg_info(q1, true, &info, false); }),
              "convert_info->get_is_reg()");

    // Uses the enumerator as index, so it fails if the enum and its table of names get out of step
    // at this entry.
    EXPECT_STREQ(REG_INFO_INSTRUCTION_STR[RESOLUTION_FAILED], "RESOLUTION_FAILED");
}

TEST_F(RtmResolutionConvert, SecondPhase)
{
    state().set_early_rtm(true);
    m_round.open();
    const unsigned int q1 = m_round.edge("q1");
    const unsigned int q2 = m_round.edge("q2");
    const unsigned int empty = empty_edge();
    pending().clear();

    // Untouched slots need no change; a touched slot that kept its register
    // gets no record.
    EXPECT_FALSE(m_round.m_res->needs_a2t_changes(q1));
    m_round.state(q1).m_touched = true;
    EXPECT_TRUE(m_round.m_res->needs_a2t_changes(q1));
    // The 1 means success and is not a record count: it is returned here with no record and again
    // below with two.
    EXPECT_EQ(m_round.m_res->fill_in_a2t_convert_info(), 1);
    EXPECT_TRUE(pending().empty());
    EXPECT_TRUE(rtm_logged("Second phase of resolution succeeded."));

    // q2's register moves to the empty slot: one record each, in edge order.
    RES_EDGE_STATE& from = m_round.state(q2);
    from.m_q.clear();
    // The bypass mark has to go with the cleared queue, or deriving q2's instruction would stop
    // with an internal error.
    from.m_bypassed = true;
    from.m_touched = true;
    RES_EDGE_STATE& to = m_round.state(empty);
    to.push(reg(q2, true));
    to.m_touched = true;
    EXPECT_EQ(m_round.m_res->fill_in_a2t_convert_info(), 1);
    // q1 is still marked as touched from the first part, yet it adds no record, so only the two
    // ends of the move are listed.
    ASSERT_EQ(pending().size(), 2u);
    // Records come in ascending edge order, and which edge is lower depends on the graph. With q2
    // = 5 and empty = 3, the record of the empty slot is at index 0 and q2's at index 1.
    const RTM_DRIX_CONVERT_INFO& first = pending()[q2 < empty ? 0 : 1];
    const RTM_DRIX_CONVERT_INFO& second = pending()[q2 < empty ? 1 : 0];
    EXPECT_EQ(first.m_slot_id, slot(q2).get_id());
    EXPECT_FALSE(first.get_is_reg());
    EXPECT_TRUE(first.get_was_reg());
    EXPECT_EQ(second.m_slot_id, slot(empty).get_id());
    EXPECT_TRUE(second.get_is_reg());
    EXPECT_TRUE(second.get_power_up());
    EXPECT_EQ(second.m_name_edge, q2);
}

TEST_F(RtmResolutionConvert, NewRegisterOutsideTheRound)
{
    state().set_early_rtm(true);
    m_round.open();
    pending().clear();
    const unsigned int q1 = m_round.edge("q1");
    const unsigned int empty = empty_edge();
    // Only a slot without a register may take a new one. The check below shows that the failed
    // call leaves the round open.
    EXPECT_EQ(internal_error_text([&] { m_round.m_res->add_new_reg(slot(q1), q1); }),
              "slot.num_registers(m_flow_state->drix_slot_mgr()) == 0");
    EXPECT_TRUE(m_round.m_res->in_round());

    // Taken after the failed call, so the comparison below covers the successful call alone.
    const size_t cached = m_round.m_res->edge_keeper().size();
    m_round.m_res->add_new_reg(slot(empty), q1);
    EXPECT_TRUE(m_round.m_res->in_round());
    // No keeper lookup was recorded while outside the round.
    EXPECT_EQ(m_round.m_res->edge_keeper().size(), cached);
    ASSERT_EQ(pending().size(), 1u);
    const RTM_DRIX_CONVERT_INFO& info = pending().front();
    EXPECT_EQ(info.m_slot_id, slot(empty).get_id());
    EXPECT_TRUE(info.get_is_reg());
    EXPECT_FALSE(info.get_power_up());
    EXPECT_TRUE(info.get_dont_care());
    // The record stays unnamed although q1 was passed in, and its power-up value is left as don't
    // care.
    EXPECT_EQ(info.m_name_edge, RTM_DRIX_CONVERT_INFO::NO_NAME_EDGE);
    EXPECT_EQ(info.m_clk_iterm, nullptr);
    pending().clear();
}

TEST_F(RtmResolutionConvert, RetimingDepthStatistics)
{
    // No queues at all.
    ASSERT_TRUE(m_round.m_res->edge_states().empty());
    // Any nonzero value would do: it shows that the dump writes the statistic even when there are
    // no registers to count.
    RTM_STATS::FLOAT_STATS[2] = 7.0f;
    m_round.m_res->dump_max_depth();
    // With nothing to count, the average is 0.00 rather than a division by zero, and the maximum
    // stays at -1.
    EXPECT_TRUE(debug_logged_in_order({"\tRetiming depth : percentage of registers", "\tAverage retiming depth = 0.00",
                                       "\tMaximum retiming depth = -1", "\tTotal number of registers considered = 0"}));
    EXPECT_EQ(RTM_STATS::FLOAT_STATS[2], 0.0f);

    m_round.open();
    // Only registers that moved count.
    m_round.state(m_round.edge("q1")).push(reg(-1u, false, 0));
    m_round.state(m_round.edge("q1")).push(reg(-1u, false, 3));
    m_round.state(m_round.edge("q2")).push(reg(-1u, false, 1));
    m_round.state(m_round.edge("q3")).push(reg(-1u, false, 1));
    // Depths 0, 3, 1 and 1 were pushed. The 0 is left out, so 3 registers remain: 2 of 3 at depth
    // 1 (66.67), 1 of 3 at depth 3 (33.33), and an average of (3 + 1 + 1) / 3 = 1.67.
    m_round.m_res->dump_max_depth();
    EXPECT_TRUE(
        debug_logged_in_order({"-----------------------------------------------------------",
                               "  Registers and Retiming Depths Stats", "\tRetiming depth : percentage of registers",
                               "\t   1 : 66.67", "\t   3 : 33.33", "\tAverage retiming depth = 1.67",
                               "\tMaximum retiming depth = 3", "\tTotal number of registers considered = 3"}));
    // The stored statistic is the unrounded average, hence the comparison with 5/3 and not with
    // the printed 1.67.
    EXPECT_NEAR(RTM_STATS::FLOAT_STATS[2], 5.0f / 3.0f, 1e-5f);
}

}  // namespace
