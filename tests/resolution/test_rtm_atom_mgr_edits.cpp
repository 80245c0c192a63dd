// The atom manager's edits of the host atom netlist: flip-flop outcomes and
// re-configuration, register chains, routing-element and early-retiming
// registers, term moves and names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/a2c/a2c.h"
#include "host/cdb/cdb_atom_iter.h"
#include "host/cdb/cdb_re_routing.h"
#include "host/cmp/cmp.h"
#include "host/cga/cga.h"
#include "host/cut/cut_atom_util.h"
#include "host/msg/msg.h"
#include "rtm/report/rtm_nvd_database_builder.h"
#include "host/dygr/dygr.h"
#include "host/nvd/nvd_rtm_database.h"
#include "host/tdb/tdb_netlist.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/constraint_graph/rtm_retiming_solution.h"
#include "rtm/dual_graph/rtm_dual_graph.h"
#include "rtm/flow/rtm_add_pipelining.h"
#include "rtm/resolution/rtm_atom_mgr.h"
#include "tests/support/rtm_test_graphs.h"
#include "tests/support/rtm_test_resolution_run.h"
#include "tests/support/rtm_test_support.h"

namespace {

// These are term type numbers, not positions: l_clk and l_d select input terms, and l_q selects an
// output term. The tests that build their own netlist create terms with the same numbers so that
// lookups by type find them.
constexpr int l_clk = 7;
constexpr int l_d = 20;
constexpr int l_q = 10;

// Takes a copy, so a list saved before an edit can be compared with the fanout afterwards. The
// comparison of two such vectors also checks the order of the sinks.
std::vector<CDB_ATOM_ITERM*> l_fanout(const CDB_ATOM_OTERM* o) { return {o->fanout().begin(), o->fanout().end()}; }

// Runs the atom manager on the s27 run with conversion records written by hand instead of records
// from a solver. Googletest builds a new fixture object for each test, so m_run is set up again
// and edits made by one test are not carried over in it.
class RtmAtomMgrFfs : public ::testing::Test
{
protected:
    RtmAtomMgrFfs() : m_run("s27")
    {
        // The tests read messages back through rtm_logged, so the channel is switched on and
        // earlier records are dropped before anything is checked.
        msg_set_debug_channel("rtm", 2);
        msg_clear_records();
        const RTM_DRIX_SLOT_MGR& mgr = m_run.slots();
        for (unsigned int e = 0; e < m_run.graph().get_num_edges(); ++e) {
            const int slot_id = m_run.graph().get_edge(e).get_drix_slot_id();
            // A negative id marks an edge without a slot, and looking that id up in the slot
            // manager would make no sense.
            if (slot_id < 0) continue;
            const RTM_DRIX_SLOT slot = mgr.get_slot_from_slot_id(slot_id);
            // Slots without an atom are left out because the tests dereference the result of ff()
            // without checking it. The order of m_ff_slots follows the edge numbers of the graph.
            if (slot.get_type() == RTM_NODE_TYPE_FF && slot.get_atom_node(mgr) != nullptr) m_ff_slots.push_back(slot);
        }
    }
    ~RtmAtomMgrFfs() override { msg_set_debug_channel("rtm", -1); }

    // Builds the smallest usable record: slot id, register or bypass, and clock. Power-up,
    // don't-care and inversion stay at their defaults until the test sets them. The clock is
    // stored as a timing node looked up from the output term, and a null clock leaves that node
    // null, which some tests use to reach the clock checks.
    RTM_DRIX_CONVERT_INFO record(const RTM_DRIX_SLOT& slot, bool becomes_reg, CDB_ATOM_OTERM* clock)
    {
        RTM_DRIX_CONVERT_INFO info;
        info.m_slot_id = slot.get_id();
        info.set_is_reg(becomes_reg);
        info.m_clk_src_node = clock != nullptr ? m_run.state().tdb_netlist()->get_tdb_node_from_oterm(clock) : nullptr;
        return info;
    }
    CDB_ATOM_NODE* ff(const RTM_DRIX_SLOT& slot) { return slot.get_atom_node(m_run.slots()); }
    // Reads the clock from the netlist at the time of the call, so the same helper gives the
    // source before and after an edit. The atom must have a clock input, since the term is
    // dereferenced unchecked.
    static CDB_ATOM_OTERM* clock_of(CDB_ATOM_NODE* atom)
    {
        return atom->get_input_term_by_type(l_clk, 0)->get_source(0);
    }
    // Records the slot's vector and runs the step.
    void run_ffs(RTM_ATOM_MGR& mgr, const RTM_DRIX_SLOT& slot, const std::vector<RTM_DRIX_CONVERT_INFO>& records)
    {
        // Assignment replaces whatever the manager held for this slot. The records are stored
        // before populate_gid_to_slot_hash runs, and both steps come before handle_ffs uses them.
        mgr.slot_to_convert_info_vec_hash()[slot.get_id()] = records;
        mgr.populate_gid_to_slot_hash();
        mgr.handle_ffs(nullptr, nullptr);
    }
    // The lag belongs to the node that the slot's edge leads to, so the edge is looked up first. A
    // failed assertion leaves this helper but not the calling test, which would then go on with
    // the old lag.
    void set_lag(const RTM_DRIX_SLOT& slot, int r)
    {
        const int e = m_run.graph().find_edge(slot);
        ASSERT_GE(e, 0);
        m_run.state().cumulative_solution()->set_r(
            m_run.graph().get_edge(static_cast<unsigned int>(e)).get_dst_node_id(), r);
    }

    RTM_TEST_RESOLUTION_RUN m_run;
    std::vector<RTM_DRIX_SLOT> m_ff_slots;
};

// Runs three lags in turn on one atom. Lag 5 gives power-up high, don't-care on, a plain clock and
// ".rtm_fwd_5". Lag -1 gives power-up high, don't-care off, an inverted clock and ".rtm_bwd_1".
// Lag 0 puts the three settings back and asks for no rename.
TEST_F(RtmAtomMgrFfs, RegisterIsReconfiguredAndNamedByItsLag)
{
    ASSERT_GE(m_ff_slots.size(), 1u);
    const RTM_DRIX_SLOT slot = m_ff_slots[0];
    CDB_ATOM_NODE* atom = ff(slot);
    CDB_ATOM_OTERM* q = atom->get_output_term_by_type(l_q, 0);
    const std::vector<CDB_ATOM_ITERM*> fanout = l_fanout(q);
    struct CASE
    {
        int r;
        const char* suffix;  // null: no rename
    };
    const CASE cases[] = {{5, ".rtm_fwd_5"}, {-1, ".rtm_bwd_1"}, {0, nullptr}};
    for (const CASE& c : cases) {
        set_lag(slot, c.r);
        // A new manager per case starts with empty lists of modified atoms and names. The atom
        // itself is shared, so each later case also shows that settings left by the case before it
        // are overwritten.
        RTM_ATOM_MGR mgr(&m_run.state());
        RTM_DRIX_CONVERT_INFO info = record(slot, true, clock_of(atom));
        info.set_power_up(c.r != 0);
        info.set_dont_care(c.r > 0);
        info.set_clock_inverted(c.r < 0);
        run_ffs(mgr, slot, {info});
        EXPECT_EQ(atom->powers_up(), c.r != 0 ? CDB_POWER_UP_HIGH : CDB_POWER_UP_LOW) << c.r;
        EXPECT_EQ(cga_current_interface()->get_bool(atom, CGA_SETTING_POWER_UP_DONT_CARE), c.r > 0 ? 1 : 0) << c.r;
        CDB_ATOM_ITERM* clk = atom->get_input_term_by_type(l_clk, 0);
        EXPECT_EQ(clk->is_inverted(), c.r < 0) << c.r;
        EXPECT_EQ(clk->get_connection_state(), 2) << c.r;
        EXPECT_EQ(l_fanout(q), fanout) << "fanouts stay";
        // A register that stays a register counts as modified, not as created, and is listed once
        // even though several of its settings change.
        EXPECT_EQ(mgr.get_modified_atoms(), std::vector<CDB_ATOM_NODE*>{atom});
        if (c.suffix == nullptr) {
            EXPECT_TRUE(mgr.ff_name_updates().empty());
        } else {
            // The rename is queued here as an atom and a suffix; update_ff_atom_names applies the
            // queue later. The size is asserted first because the next lines index the vector.
            ASSERT_EQ(mgr.ff_name_updates().size(), 1u) << c.r;
            EXPECT_EQ(mgr.ff_name_updates()[0].first, atom);
            EXPECT_EQ(mgr.ff_name_updates()[0].second, c.suffix);
        }
        EXPECT_TRUE(rtm_logged("Handle FF state changes"));
    }

    // Early retiming names every moved register "ERTM".
    set_lag(slot, 3);
    m_run.state().set_early_rtm(true);
    RTM_ATOM_MGR early(&m_run.state());
    // The helper record() does not fill m_clk_iterm, so this record reaches the early clock path
    // without a reference input and the step stops there.
    early.slot_to_convert_info_vec_hash()[slot.get_id()] = {record(slot, true, nullptr)};
    early.populate_gid_to_slot_hash();
    // The early clock path takes the record's reference clock input.
    EXPECT_EQ(internal_error_text([&] { early.handle_ffs(nullptr, nullptr); }), "ref_clk_iterm");
    // The flag lives in the state of the run, not in the manager, so it has to be cleared by hand.
    m_run.state().set_early_rtm(false);
}

// With n records, the last one describes the slot's own flip-flop and the n - 1 before it become
// new registers. Here records[2] goes to the existing atom, while records[0] and records[1] become
// EXTRA_0 and EXTRA_1. Data runs from the flip-flop through EXTRA_1 to EXTRA_0, so record 0 ends
// up nearest the former fanouts.
TEST_F(RtmAtomMgrFfs, EarlierRecordsBecomeAChainBehindTheFlipFlop)
{
    ASSERT_GE(m_ff_slots.size(), 1u);
    const RTM_DRIX_SLOT slot = m_ff_slots[0];
    CDB_ATOM_NODE* atom = ff(slot);
    CDB_ATOM_OTERM* q = atom->get_output_term_by_type(l_q, 0);
    const std::vector<CDB_ATOM_ITERM*> fanout = l_fanout(q);
    ASSERT_FALSE(fanout.empty());
    // The three copies start out equal and then differ in power-up or inversion, so that each
    // resulting atom can be traced back to its record.
    std::vector<RTM_DRIX_CONVERT_INFO> records(3, record(slot, true, clock_of(atom)));
    records[0].set_power_up(true);  // EXTRA_0
    records[1].set_power_up(false);
    records[2].set_clock_inverted(true);  // the slot's own flip-flop

    RTM_ATOM_MGR mgr(&m_run.state());
    run_ffs(mgr, slot, records);
    const std::vector<CDB_ATOM_NODE*> created = mgr.get_new_atoms();
    // Three records give two new atoms, because the third reuses the flip-flop that is already
    // there. They come back in record order, which the name checks below confirm.
    ASSERT_EQ(created.size(), 2u);
    EXPECT_EQ(mgr.num_ff_created(), 2);
    CDB_ATOM_NODE* extra0 = created[0];
    CDB_ATOM_NODE* extra1 = created[1];
    EXPECT_NE(extra0->get_string_hpath().find("EXTRA_0"), std::string::npos) << extra0->get_string_hpath();
    EXPECT_NE(extra1->get_string_hpath().find("EXTRA_1"), std::string::npos) << extra1->get_string_hpath();

    // The flip-flop drives EXTRA_1, EXTRA_1 drives EXTRA_0, EXTRA_0 every former fanout.
    CDB_ATOM_OTERM* q0 = extra0->get_output_term_by_type(l_q, 0);
    CDB_ATOM_OTERM* q1 = extra1->get_output_term_by_type(l_q, 0);
    // The old output keeps a single sink. A former fanout left on it would see the signal two
    // registers too early.
    EXPECT_EQ(l_fanout(q), std::vector<CDB_ATOM_ITERM*>{extra1->get_input_term_by_type(l_d, 0)});
    EXPECT_EQ(l_fanout(q1), std::vector<CDB_ATOM_ITERM*>{extra0->get_input_term_by_type(l_d, 0)});
    EXPECT_EQ(l_fanout(q0), fanout);
    for (CDB_ATOM_NODE* reg : {extra0, extra1}) {
        EXPECT_TRUE(reg->is_ff());
        EXPECT_EQ(reg->get_element_kind(), 401);
        // The new registers take the clock source named in their own records, which here is the
        // clock of the original flip-flop.
        EXPECT_EQ(clock_of(reg), clock_of(atom));
    }
    EXPECT_EQ(extra0->powers_up(), CDB_POWER_UP_HIGH);
    EXPECT_EQ(extra1->powers_up(), CDB_POWER_UP_LOW);
    // Inversion was set in the last record, so it must show on the original atom and must not
    // spread to the new registers.
    EXPECT_TRUE(atom->get_input_term_by_type(l_clk, 0)->is_inverted());
    EXPECT_FALSE(extra0->get_input_term_by_type(l_clk, 0)->is_inverted());
}

// Calls update_ff directly, without the record hash, to look at the clock edit alone.
TEST_F(RtmAtomMgrFfs, NewClockSourceIsConnectedAndTheOldOneDropped)
{
    ASSERT_GE(m_ff_slots.size(), 1u);
    const RTM_DRIX_SLOT slot = m_ff_slots[0];
    CDB_ATOM_NODE* atom = ff(slot);
    CDB_ATOM_ITERM* clk = atom->get_input_term_by_type(l_clk, 0);
    CDB_ATOM_OTERM* old_clock = clock_of(atom);
    // Another signal with a timing node: the driver of the data input.
    CDB_ATOM_OTERM* other = atom->get_input_term_by_type(l_d, 0)->get_source(0);
    ASSERT_NE(other, nullptr);
    // If both signals were the same, the checks below would pass without any move having happened.
    ASSERT_NE(other, old_clock);

    RTM_ATOM_MGR mgr(&m_run.state());
    mgr.update_ff(atom, record(slot, true, other));
    EXPECT_EQ(clk->get_source(0), other);
    // A connection is visible from both ends, so the old driver's fanout list is checked as well
    // as the source of the clock input. A stale entry would leave the input with two drivers.
    for (const CDB_ATOM_ITERM* sink : old_clock->fanout()) EXPECT_NE(sink, clk);
    EXPECT_EQ(clk->get_connection_state(), 2);

    // A record without clock node stops at the clock lookup, before the
    // clock input changes.
    EXPECT_EQ(internal_error_text([&] { mgr.update_ff(atom, record(slot, true, nullptr)); }), "clk_node");
    EXPECT_EQ(clk->get_source(0), other);
}

// Bypassing changes the configuration of the atom and leaves its wiring in place: the output keeps
// its fanouts and the atom stays in the netlist. This differs from rip_out_simple_ff_for_bypass,
// which removes the atom.
TEST_F(RtmAtomMgrFfs, BypassIsCountedOnceAndNamedComb)
{
    ASSERT_GE(m_ff_slots.size(), 1u);
    const RTM_DRIX_SLOT slot = m_ff_slots[0];
    CDB_ATOM_NODE* atom = ff(slot);
    CDB_ATOM_OTERM* q = atom->get_output_term_by_type(l_q, 0);
    const std::vector<CDB_ATOM_ITERM*> fanout = l_fanout(q);
    RTM_ATOM_MGR mgr(&m_run.state());
    run_ffs(mgr, slot, {record(slot, false, nullptr)});
    EXPECT_TRUE(CUT_DRIX_UTIL::is_ff_bypassed(atom));
    EXPECT_EQ(l_fanout(q), fanout);
    EXPECT_EQ(mgr.get_modified_atoms(), std::vector<CDB_ATOM_NODE*>{atom});
    ASSERT_EQ(mgr.ff_name_updates().size(), 1u);
    EXPECT_EQ(mgr.ff_name_updates()[0].second, ".comb");
    EXPECT_EQ(mgr.num_deleted_or_bypassed(), 1);
    // A repeated call on the same manager must not raise the count, otherwise an atom reached
    // twice would be reported twice.
    mgr.convert_ff_to_bypass(atom);
    EXPECT_EQ(mgr.num_deleted_or_bypassed(), 1);

    // Bypassing a bypassed flip-flop is refused.
    RTM_ATOM_MGR again(&m_run.state());
    // The direct call above tolerates an atom that is already bypassed, but the step driven by
    // records requires an enabled flip-flop on entry. The new manager shows that this check reads
    // the atom and not the manager's own bookkeeping.
    EXPECT_EQ(internal_error_text([&] { run_ffs(again, slot, {record(slot, false, nullptr)}); }),
              "CUT_DRIX_UTIL::is_ff_enabled(ff_node)");

    // A register record brings it back.
    RTM_ATOM_MGR back(&m_run.state());
    // The bypass is reversible: one register record with a clock is enough to enable the same atom
    // again.
    run_ffs(back, slot, {record(slot, true, clock_of(atom))});
    EXPECT_TRUE(CUT_DRIX_UTIL::is_ff_enabled(atom));
}

// An empty record vector passes without an error, while a leading bypass record in a chain of two
// stops the step. In both cases the flip-flop must come out enabled and with its old power-up
// value.
TEST_F(RtmAtomMgrFfs, RecordShapesThatStopLeaveTheFlipFlopAlone)
{
    ASSERT_GE(m_ff_slots.size(), 2u);
    const RTM_DRIX_SLOT slot = m_ff_slots[0];
    CDB_ATOM_NODE* atom = ff(slot);
    const int power_up = atom->powers_up();
    CDB_ATOM_OTERM* clock = clock_of(atom);
    struct CASE
    {
        const char* name;
        std::vector<RTM_DRIX_CONVERT_INFO> records;
        const char* error;
    };
    RTM_DRIX_CONVERT_INFO high = record(slot, true, clock);
    // Picks the value opposite to the current one: high if the atom powers up low, low if it
    // powers up high. An edit that slipped through would therefore show in the power-up checks.
    high.set_power_up(power_up != CDB_POWER_UP_HIGH);
    // An empty error string means that internal_error_text caught nothing. A chain needs a
    // register at its head, so { bypass, register } is refused even though its last record is
    // valid.
    const CASE cases[] = {
        {"no records", {}, ""},
        {"first of two is no register", {record(slot, false, clock), high}, "convert_info_vec[0].get_is_reg()"},
    };
    for (const CASE& c : cases) {
        RTM_ATOM_MGR mgr(&m_run.state());
        EXPECT_EQ(internal_error_text([&] { run_ffs(mgr, slot, c.records); }), c.error) << c.name;
        // The test for an empty vector comes first because records[0] does not exist in that case.
        if (c.records.empty() || !c.records[0].get_is_reg()) {
            EXPECT_TRUE(mgr.get_modified_atoms().empty()) << c.name;
            EXPECT_EQ(atom->powers_up(), power_up) << c.name;
        }
        EXPECT_TRUE(CUT_DRIX_UTIL::is_ff_enabled(atom)) << c.name;
    }

    // update_ff on an atom that is no flip-flop changes nothing.
    CDB_ATOM_NODE* comb = atom->get_input_term_by_type(l_d, 0)->get_source(0)->get_my_node();
    // The check needs a real atom of another kind. The driver of the data input serves here,
    // provided it is combinational.
    ASSERT_FALSE(comb->is_ff());
    RTM_ATOM_MGR mgr(&m_run.state());
    const int comb_power_up = comb->powers_up();
    EXPECT_EQ(internal_error_text([&] { mgr.update_ff(comb, high); }), "ff->is_ff()");
    EXPECT_TRUE(mgr.get_modified_atoms().empty());
    EXPECT_EQ(comb->powers_up(), comb_power_up);
}

// The same three records run twice on one add-pipelining register. Without the fixed-depth option
// the two extra registers are dropped and a message is logged; with it, both are created.
TEST_F(RtmAtomMgrFfs, AddPipeliningRegisterDropsItsExtrasUnlessTheDepthIsFixed)
{
    ASSERT_GE(m_ff_slots.size(), 1u);
    const RTM_DRIX_SLOT slot = m_ff_slots[0];
    CDB_ATOM_NODE* atom = ff(slot);
    // The name is reached through a const pointer, but setting an option on it needs a mutable
    // one.
    HDB_INSTANCE_NAME* inst = const_cast<HDB_INSTANCE_NAME*>(atom->get_instance_name());
    ASSERT_NE(inst, nullptr);
    inst->get_option_interface()->set_int(ACF_ADD_PIPELINING, 4);
    SCOPED_OPTION<decltype(RTM_CFG::RTM_SUPPORT_ADD_PIPELINING)> support(RTM_CFG::RTM_SUPPORT_ADD_PIPELINING, true);
    // The lag is set before the groups are built and stays the same for both runs.
    set_lag(slot, 2);
    {
        // The option is on just while the groups are set up. It falls back at the end of this
        // block, so the first run below sees it off.
        SCOPED_OPTION<decltype(RTM_CFG::RTM_ADD_PIPELINING_FIXED_DEPTH)> fixed(RTM_CFG::RTM_ADD_PIPELINING_FIXED_DEPTH,
                                                                               true);
        m_run.state().setup_add_pipelining_groups(nullptr);
    }
    ADD_PIPELINING_MGR::GROUP* group =
        m_run.state().add_pipelining_mgr()->find(ADD_PIPELINING_MGR::get_group_name(inst));
    ASSERT_NE(group, nullptr);
    // The group's second member maps atoms to a count. The later at(atom) calls would throw if the
    // atom had not been entered.
    ASSERT_EQ(group->second.count(atom), 1u);
    group->first = 4;
    const RTM_DRIX_CONVERT_INFO reg = record(slot, true, clock_of(atom));

    {
        RTM_ATOM_MGR mgr(&m_run.state());
        run_ffs(mgr, slot, {reg, reg, reg});
        // Three records mean one for the flip-flop and two extras, hence the 2 in the message.
        EXPECT_TRUE(rtm_logged("Ignoring 2 extra registers in node " + atom->get_string_hpath()));
        // The group belongs to the run's state and outlives the manager, so this count is still
        // there when the second run starts.
        EXPECT_EQ(group->second.at(atom), 2);
        EXPECT_TRUE(mgr.ff_name_updates().empty()) << "an add-pipelining register keeps its name";
    }
    // From here to the end of the test the option is on again, and the same records now have to be
    // carried out in full.
    SCOPED_OPTION<decltype(RTM_CFG::RTM_ADD_PIPELINING_FIXED_DEPTH)> fixed(RTM_CFG::RTM_ADD_PIPELINING_FIXED_DEPTH,
                                                                           true);
    RTM_ATOM_MGR mgr(&m_run.state());
    run_ffs(mgr, slot, {reg, reg, reg});
    EXPECT_EQ(mgr.get_new_atoms().size(), 2u);
    // The count for the atom stands at 4 after this run, against 2 after the run that dropped the
    // extras.
    EXPECT_EQ(group->second.at(atom), 4);
}

// Moving a list of terms is not all or nothing. When a term cannot be moved the call returns
// false, and the terms before it stay on the new driver, so a caller must not take false to mean
// that nothing changed.
TEST_F(RtmAtomMgrFfs, TermsOfTwoDriversMoveOneAtATime)
{
    ASSERT_GE(m_ff_slots.size(), 2u);
    CDB_ATOM_ITERM* d0 = ff(m_ff_slots[0])->get_input_term_by_type(l_d, 0);
    CDB_ATOM_ITERM* d1 = ff(m_ff_slots[1])->get_input_term_by_type(l_d, 0);
    // With a common driver the test could not show that the old source is looked up for each term
    // separately.
    ASSERT_NE(d0->get_source(0), d1->get_source(0));
    CDB_ATOM_OTERM* target = ff(m_ff_slots[0])->get_output_term_by_type(l_q, 0);
    RTM_ATOM_MGR mgr(&m_run.state());

    // The second term's atom may not change: the first moves, then the loop stops.
    CDB_ATOM_OTERM* d1_driver = d1->get_source(0);
    ff(m_ff_slots[1])->set_modifiable(false);
    std::vector<CDB_ATOM_ITERM*> terms{d0, d1};
    EXPECT_FALSE(mgr.change_iterms_source_to_oterm(terms, target));
    EXPECT_EQ(d0->get_source(0), target);
    EXPECT_EQ(d1->get_source(0), d1_driver);

    ff(m_ff_slots[1])->set_modifiable(true);
    // The list again starts with d0, which already sits on the target. Passing such a term is
    // accepted and does not keep d1 from moving.
    std::vector<CDB_ATOM_ITERM*> rest{d0, d1};
    EXPECT_TRUE(mgr.change_iterms_source_to_oterm(rest, target));
    EXPECT_EQ(d1->get_source(0), target);

    // An undriven first term has no driver to move from.
    CDB_ATOM_ITERM* clk = ff(m_ff_slots[1])->get_input_term_by_type(l_clk, 0);
    // Cuts the clock input from its driver by hand, so that get_source has nothing to return for
    // the only term in the list.
    clk->get_source(0)->delete_fanout(clk, 0);
    std::vector<CDB_ATOM_ITERM*> undriven{clk};
    EXPECT_EQ(internal_error_text([&] { mgr.change_iterms_source_to_oterm(undriven, target); }),
              "old_oterm != nullptr");
}

}  // namespace

namespace {

// The routing-element step on the routed s27: its only routing-element slot
// lies on the net from the LUT G17 to the output pin.
class RtmAtomMgrRouting : public RtmAtomMgrFfs
{
protected:
    // The base constructor has already run, so the graph and m_ff_slots are ready. If no
    // routing-element slot exists, m_re_slot stays default-constructed, which is why several tests
    // assert its type before using it.
    RtmAtomMgrRouting()
    {
        const RTM_DRIX_SLOT_MGR& mgr = m_run.slots();
        for (unsigned int e = 0; e < m_run.graph().get_num_edges(); ++e) {
            const int slot_id = m_run.graph().get_edge(e).get_drix_slot_id();
            if (slot_id >= 0 && mgr.get_slot_from_slot_id(slot_id).get_type() == RTM_NODE_TYPE_RE)
                m_re_slot = mgr.get_slot_from_slot_id(slot_id);
        }
    }
    // Records n registers on the element and runs the step.
    std::string run_routing(RTM_ATOM_MGR& mgr, size_t n, RTM_NVD_DATABASE_BUILDER* nvd = nullptr)
    {
        // The element has no clock of its own to copy, so the records borrow the clock of the
        // first flip-flop. Power-up is high in record 0 and low in the others, which lets a test
        // tell the registers apart.
        std::vector<RTM_DRIX_CONVERT_INFO> records(n, record(m_re_slot, true, clock_of(ff(m_ff_slots[0]))));
        for (size_t i = 0; i < n; ++i) records[i].set_power_up(i == 0);
        mgr.slot_to_convert_info_vec_hash()[m_re_slot.get_id()] = records;
        mgr.populate_gid_to_slot_hash();
        // The modifier works on the netlist's own routing and lives just as long as this one step.
        CDB_RE_ROUTING_MODIFIER modifier(m_run.state().chip_db()->get_atom_netlist()->get_routing(), "test");
        // Returns the text of the internal error, or an empty string when the step ran through, so
        // callers can check both outcomes the same way.
        return internal_error_text([&] { mgr.handle_routing_res(nvd, &modifier); });
    }
    // For a routing-element slot the atom is the one that drives the net, here the LUT, and its
    // first output term is the source of the signal. Tests save the result before they run an
    // edit.
    CDB_ATOM_OTERM* driver() { return m_re_slot.get_atom_node(m_run.slots())->oterms()[0].get(); }

    RTM_DRIX_SLOT m_re_slot;
};

// Two records on one element give the path LUT, R1, R0, sink. As with flip-flops, record 0 sits
// nearest the sink.
TEST_F(RtmAtomMgrRouting, PromotedElementGetsItsRegistersBetweenDriverAndSink)
{
    ASSERT_EQ(m_re_slot.get_type(), RTM_NODE_TYPE_RE);
    const unsigned int gid = m_re_slot.get_re_gid();
    CDB_ATOM_OTERM* lut_out = driver();
    const std::vector<CDB_ATOM_ITERM*> sinks = l_fanout(lut_out);
    ASSERT_EQ(sinks.size(), 1u);

    NVD_RTM_DATABASE db;
    RTM_NVD_DATABASE_BUILDER builder(&db);
    RTM_ATOM_MGR mgr(&m_run.state());
    msg_clear_records();
    EXPECT_EQ(run_routing(mgr, 2, &builder), "");
    EXPECT_TRUE(rtm_logged("Performing Routing RE-to-FF promotion"));

    // R0 (record 0) drives the sink, R1 drives R0 and is driven by the LUT.
    const std::vector<CDB_ATOM_NODE*> created = mgr.get_new_atoms();
    ASSERT_EQ(created.size(), 2u);
    // The registers are found by walking back from the sink, so their roles come from the actual
    // wiring and not from the order in which they were created.
    CDB_ATOM_NODE* r0 = sinks[0]->get_source(0)->get_my_node();
    CDB_ATOM_NODE* r1 = r0->get_input_term_by_type(l_d, 0)->get_source(0)->get_my_node();
    EXPECT_NE(r0, r1);
    EXPECT_EQ(r1->get_input_term_by_type(l_d, 0)->get_source(0), lut_out);
    EXPECT_EQ(l_fanout(lut_out), std::vector<CDB_ATOM_ITERM*>{r1->get_input_term_by_type(l_d, 0)});
    EXPECT_EQ(r0->powers_up(), CDB_POWER_UP_HIGH);
    EXPECT_EQ(r1->powers_up(), CDB_POWER_UP_LOW);
    for (CDB_ATOM_NODE* reg : {r0, r1}) {
        EXPECT_EQ(reg->get_element_kind(), 401);
        // The location index is a signed int that holds the unsigned gid, so it has to be cast
        // back before the comparison. Both registers of the chain carry the location of the same
        // element.
        EXPECT_EQ(static_cast<unsigned int>(reg->get_location_index()), gid);
        EXPECT_NE(reg->get_location_element(), 0);
    }
    // Named after the element's location; the second with "EXTRA_0".
    EXPECT_NE(r0->get_string_hpath().find("WIRE_X0_Y0_N0_I19"), std::string::npos) << r0->get_string_hpath();
    // The keeper is called "G17~WIRE_X0_Y0_N0_I19"; its "~" must not end up in the name of the
    // register.
    EXPECT_EQ(r0->get_string_hpath().find("~"), std::string::npos) << r0->get_string_hpath();
    EXPECT_NE(r1->get_string_hpath().find("WIRE_X0_Y0_N0_I19EXTRA_0"), std::string::npos) << r1->get_string_hpath();
    // The register farthest from the sink is the element's register.
    EXPECT_EQ(m_run.slots().get_drix_atom_from_gid(gid), r1);
    // The keeper's timing-node name finds the chain's first register.
    const std::string keeper =
        mgr.get_atom_and_the_node_from_slot(m_re_slot).second.get_string_name(m_run.state().rnl_netlist());
    HDB_INSTANCE_NAME* mapped = nullptr;
    // The name known to the timing side has to lead to one atom even though the element now holds
    // two. The chain's first record, r0, takes that place.
    EXPECT_TRUE(mgr.get_hdb_name_from_tdb_string_name(keeper, mapped)) << keeper;
    EXPECT_EQ(mapped, r0->get_instance_name());
    // Both are recorded with the element's gid.
    ASSERT_EQ(db.m_re_regs.size(), 2u);
    EXPECT_EQ(db.m_re_regs.at(HDB_NAME_GUID(r0->get_instance_name())), gid);
    EXPECT_EQ(db.m_re_regs.at(HDB_NAME_GUID(r1->get_instance_name())), gid);
}

// A decision that the walk does not reach must not be lost silently. The record stays on the list
// of unprocessed slots, and the step ends in an error instead of a netlist that lacks the
// register.
TEST_F(RtmAtomMgrRouting, UnreachedDecisionIsListed)
{
    ASSERT_EQ(m_re_slot.get_type(), RTM_NODE_TYPE_RE);
    // A driver that may not change is not walked.
    m_re_slot.get_atom_node(m_run.slots())->set_modifiable(false);
    RTM_ATOM_MGR mgr(&m_run.state());
    msg_clear_records();
    EXPECT_EQ(run_routing(mgr, 1), "Unprocessed routing drix list non-empty in atom manager");
    EXPECT_TRUE(rtm_logged("Unprocessed routing drix list:"));
    // The list names the slot by its gid, followed by a colon, so the message leads back to the
    // element.
    EXPECT_TRUE(rtm_logged_containing(std::to_string(m_re_slot.get_re_gid()) + ": "));
    EXPECT_TRUE(mgr.get_new_atoms().empty());
}

TEST_F(RtmAtomMgrRouting, SinksWithoutRoutingAreSkippedAndEarlyRetimingRefused)
{
    // The lines about skipped terms are extra-verbose output, so the option is switched on before
    // the step runs.
    SCOPED_OPTION<decltype(RTM_CFG::RTM_ATOM_MGR_EXTRA_VERBOSE)> extra(RTM_CFG::RTM_ATOM_MGR_EXTRA_VERBOSE, true);
    RTM_ATOM_MGR mgr(&m_run.state());
    msg_clear_records();
    EXPECT_EQ(run_routing(mgr, 1), "");
    // The clock net has no routing: its sinks are neither walked nor verified.
    const std::string skipped = "        Skipping iterm " + ff(m_ff_slots[0])->get_string_hpath() + ":CLK [-1]";
    size_t count = 0;
    // Compares whole lines, so messages about other terms are not counted. The comparison yields 0
    // or 1, which is added to the counter.
    for (const std::string& line : rtm_channel_lines()) count += line == skipped;
    EXPECT_EQ(count, 2u) << "once walking, once verifying";

    m_run.state().set_early_rtm(true);
    RTM_ATOM_MGR early(&m_run.state());
    // This step is for the normal flow and refuses to run while the early-retiming flag is set;
    // handle_res_for_early_rtm takes its place there.
    EXPECT_EQ(run_routing(early, 1), "!m_flow_state->is_in_early_rtm()");
    m_run.state().set_early_rtm(false);
}

// Builds a bare netlist without the s27 run. The walk from the first output has to pass through
// the whole chain and report the single sink that is not a routing register.
TEST(RtmAtomMgrSinks, LongChainOfRoutingRegistersNeedsNoDeepStack)
{
    // 100,000 routing-fabric registers in a row, then a LUT: far deeper
    // than a call stack holds one frame per register.
    constexpr int l_length = 100000;
    CDB_ATOM_NETLIST atoms;
    CDB_ATOM_OTERM* first = nullptr;
    CDB_ATOM_OTERM* previous = nullptr;
    for (int i = 0; i < l_length; ++i) {
        CDB_ATOM_NODE* reg = atoms.create_atom(CDB_ATOM_KIND_FF, "r" + std::to_string(i));
        CDB_ATOM_ITERM* d = atoms.add_iterm(reg, l_d, 0, "d");
        CDB_ATOM_OTERM* q = atoms.add_oterm(reg, l_q, 0, "q");
        reg->set_element_kind(401);
        // The top bit is set in each of these indices, and adding i keeps them distinct. The cast
        // makes them negative ints: the first register gets 0x80000000, the second 0x80000001.
        reg->set_location_index(static_cast<int>(0x80000000u + static_cast<unsigned int>(i)));
        // The first register has no predecessor, so its data input stays undriven. The walk goes
        // forward from outputs and does not need it.
        if (previous != nullptr) {
            ASSERT_TRUE(previous->insert_fanout(d));
        }
        if (first == nullptr) first = q;
        previous = q;
    }
    CDB_ATOM_NODE* lut = atoms.create_atom(CDB_ATOM_KIND_LUT, "lut");
    CDB_ATOM_ITERM* lut_in = atoms.add_iterm(lut, 0, 0, "in");
    ASSERT_TRUE(previous->insert_fanout(lut_in));
    std::vector<CDB_ATOM_ITERM*> out;
    RTM_ATOM_MGR::get_non_drix_dst_iterms(first, DRIX::UTIL(nullptr), out);
    EXPECT_EQ(out, std::vector<CDB_ATOM_ITERM*>{lut_in});
}

// Following the fanout of A leads to B and back to A, so a walk that did not notice registers it
// had already visited would not end.
TEST(RtmAtomMgrSinks, RingOfRoutingRegistersEnds)
{
    // A -> B -> A, both routing-fabric registers outside logic blocks; A
    // also feeds a LUT.
    CDB_ATOM_NETLIST atoms;
    CDB_ATOM_NODE* regs[2];
    for (int i = 0; i < 2; ++i) {
        regs[i] = atoms.create_atom(CDB_ATOM_KIND_FF, "r" + std::to_string(i));
        atoms.add_iterm(regs[i], l_d, 0, "d");
        atoms.add_oterm(regs[i], l_q, 0, "q");
        regs[i]->set_element_kind(401);
        regs[i]->set_location_index(static_cast<int>(0x80000001u + i));
    }
    CDB_ATOM_NODE* lut = atoms.create_atom(CDB_ATOM_KIND_LUT, "lut");
    CDB_ATOM_ITERM* lut_in = atoms.add_iterm(lut, 0, 0, "in");
    CDB_ATOM_OTERM* qa = regs[0]->get_output_term_by_type(l_q, 0);
    ASSERT_TRUE(qa->insert_fanout(regs[1]->get_input_term_by_type(l_d, 0)));
    ASSERT_TRUE(regs[1]->get_output_term_by_type(l_q, 0)->insert_fanout(regs[0]->get_input_term_by_type(l_d, 0)));
    // The first output now has two sinks, the ring and the LUT. Going round the ring must neither
    // hide the LUT nor list it twice.
    ASSERT_TRUE(qa->insert_fanout(lut_in));
    const DRIX::UTIL util(nullptr);
    std::vector<CDB_ATOM_ITERM*> out;
    RTM_ATOM_MGR::get_non_drix_dst_iterms(qa, util, out);
    EXPECT_EQ(out, std::vector<CDB_ATOM_ITERM*>{lut_in});
}

}  // namespace

namespace {

// The test leaves the option untouched, and the call must then return before it logs its heading.
TEST_F(RtmAtomMgrFfs, FreeFlipFlopsNeedTheirOption)
{
    RTM_ATOM_MGR mgr(&m_run.state());
    msg_clear_records();
    mgr.handle_free_ffs(nullptr, nullptr);
    EXPECT_FALSE(rtm_logged("Handle FREE_FFs"));
}

}  // namespace

namespace {

// Early retiming builds the same LUT, register, sink path as the normal step, but it starts from
// the sink, takes its clock from an input term and leaves the new register without a location.
TEST_F(RtmAtomMgrRouting, EarlyRetimingWalksBackFromTheSink)
{
    ASSERT_EQ(m_re_slot.get_type(), RTM_NODE_TYPE_RE);
    const unsigned int gid = m_re_slot.get_re_gid();
    CDB_ATOM_OTERM* lut_out = driver();
    const std::vector<CDB_ATOM_ITERM*> sinks = l_fanout(lut_out);
    ASSERT_EQ(sinks.size(), 1u);
    CDB_ATOM_NODE* clocked = ff(m_ff_slots[0]);

    m_run.state().set_early_rtm(true);
    RTM_ATOM_MGR mgr(&m_run.state());
    RTM_DRIX_CONVERT_INFO info = record(m_re_slot, true, nullptr);
    // The early flow takes its clock from this reference input, so the record is made with a null
    // clock node. Without the reference input the step would stop, as the flip-flop test above
    // shows.
    info.m_clk_iterm = clocked->get_input_term_by_type(l_clk, 0);
    info.set_clock_inverted(true);
    mgr.slot_to_convert_info_vec_hash()[m_re_slot.get_id()] = {info};
    mgr.populate_gid_to_slot_hash();
    msg_clear_records();
    EXPECT_EQ(internal_error_text([&] { mgr.handle_res_for_early_rtm(nullptr); }), "");
    m_run.state().set_early_rtm(false);
    EXPECT_TRUE(rtm_logged("Performing RE-to-FF promotion for Early Retiming Flow"));

    const std::vector<CDB_ATOM_NODE*> created = mgr.get_new_atoms();
    ASSERT_EQ(created.size(), 1u);
    CDB_ATOM_NODE* reg = created[0];
    EXPECT_EQ(sinks[0]->get_source(0), reg->get_output_term_by_type(l_q, 0));
    EXPECT_EQ(reg->get_input_term_by_type(l_d, 0)->get_source(0), lut_out);
    EXPECT_NE(reg->get_string_hpath().find("ERTM"), std::string::npos) << reg->get_string_hpath();
    // The element kind differs from the 401 that registers get in the normal routing step, so the
    // two flows can be told apart on the atom.
    EXPECT_EQ(reg->get_element_kind(), 392);
    EXPECT_EQ(reg->get_location_index(), -1) << "early registers are not placed";
    // The slot manager still finds the register by the element's gid, although the atom itself
    // carries no location.
    EXPECT_EQ(m_run.slots().get_drix_atom_from_gid(gid), reg);
    // The clock of the reference input, with the record's polarity.
    EXPECT_EQ(clock_of(reg), clock_of(clocked));
    EXPECT_TRUE(reg->get_input_term_by_type(l_clk, 0)->is_inverted());
}

}  // namespace

namespace {

// The suffix is what remains of the keeper's name once the atom's path is taken off the front.
// "G17~WIRE_X0_Y0_N0_I19" without "G17" leaves "~WIRE_X0_Y0_N0_I19", and the normal flow drops the
// "~" as well.
TEST_F(RtmAtomMgrRouting, SuffixOfARoutingElementRegister)
{
    ASSERT_EQ(m_re_slot.get_type(), RTM_NODE_TYPE_RE);
    RTM_ATOM_MGR mgr(&m_run.state());
    const std::pair<CDB_ATOM_NODE*, RNL_NODE_P> atom_and_node = mgr.get_atom_and_the_node_from_slot(m_re_slot);
    ASSERT_EQ(atom_and_node.second.get_string_name(m_run.rnl()), "G17~WIRE_X0_Y0_N0_I19");
    // Starts with a text of its own to show that the call replaces the string and does not append
    // to it.
    std::string suffix = "old";
    mgr.make_name_suffix_for_re_slot(atom_and_node.first, atom_and_node.second, suffix);
    EXPECT_EQ(suffix, "WIRE_X0_Y0_N0_I19");
    {
        SCOPED_OPTION<decltype(RTM_CFG::RTM_DRIX_NAME_OBFUSCATION)> obfuscate(RTM_CFG::RTM_DRIX_NAME_OBFUSCATION, true);
        for (int i = 0; i < 3; ++i) {
            // The number rises with each call on the same manager, even for the same atom and
            // keeper, so the three calls give 0, 1 and 2.
            mgr.make_name_suffix_for_re_slot(atom_and_node.first, atom_and_node.second, suffix);
            EXPECT_EQ(suffix, "MY_FOO_BAR_" + std::to_string(i) + "_dff");
        }
        // Early retiming keeps the keeper's own text.
        m_run.state().set_early_rtm(true);
        // The option is still on here, which shows that the early flow takes precedence over it.
        // This form also keeps the leading "~".
        mgr.make_name_suffix_for_re_slot(atom_and_node.first, atom_and_node.second, suffix);
        m_run.state().set_early_rtm(false);
        EXPECT_EQ(suffix, "~WIRE_X0_Y0_N0_I19");
    }
    // A keeper whose name does not hold the atom's path.
    EXPECT_EQ(
        internal_error_text([&] { mgr.make_name_suffix_for_re_slot(ff(m_ff_slots[0]), atom_and_node.second, suffix); }),
        "the_node_name.find(atom_node_name) != std::string::npos");
}

// Covers two ways an output term can be named. The first shares its atom's name object and must
// point to the new one after the rename. The second has a synthesized name of its own and must get
// a new name that still differs from the atom's.
TEST_F(RtmAtomMgrFfs, RenamedRegisterOutputsFollowTheirAtom)
{
    ASSERT_GE(m_ff_slots.size(), 2u);
    CDB_ATOM_NODE* shared = ff(m_ff_slots[0]);
    CDB_ATOM_NODE* own = ff(m_ff_slots[1]);
    CDB_ATOM_OTERM* shared_q = shared->get_output_term_by_type(l_q, 0);
    CDB_ATOM_OTERM* own_q = own->get_output_term_by_type(l_q, 0);
    const HDB_INSTANCE_NAME* shared_old = shared->get_instance_name();
    ASSERT_NE(shared_old, nullptr);
    shared_q->set_instance_name(shared_old);
    HDB_INSTANCE_NAME* own_q_name =
        HDB_INSTANCE_NAME::create_synthesized_name(own->get_instance_name(), "q", false, true, nullptr);
    own_q->set_instance_name(own_q_name);
    const HDB_INSTANCE_NAME* own_old = own->get_instance_name();

    SCOPED_OPTION<decltype(RTM_CFG::RTM_ENABLE_ONESPIN_FV)> fv(RTM_CFG::RTM_ENABLE_ONESPIN_FV, true);
    RTM_ATOM_MGR mgr(&m_run.state());
    // Fills the queue by hand, in the form that handle_ffs leaves behind, so that the renaming can
    // be tested without any retiming.
    mgr.ff_name_updates().emplace_back(shared, ".rtm_fwd_1");
    mgr.ff_name_updates().emplace_back(own, ".rtm_bwd_2");
    msg_clear_records();
    mgr.update_ff_atom_names();
    EXPECT_TRUE(rtm_logged("Updated 2 register names"));
    // The message counts registers created by this manager. It has created none, so both numbers
    // are 0 despite the two renames.
    EXPECT_TRUE(rtm_logged("Preserved 0 names out of 0 DRIX registers created"));
    EXPECT_NE(shared->get_instance_name(), shared_old);
    // Compares pointers, not text: the term and its atom must share one name object again.
    EXPECT_EQ(shared_q->get_instance_name(), shared->get_instance_name());
    EXPECT_NE(own_q->get_instance_name(), own->get_instance_name());
    EXPECT_NE(own_q->get_instance_name(), own_q_name);
    EXPECT_NE(own->get_instance_name(), own_old);
    EXPECT_NE(shared->get_instance_name()->get_short_hpath(0).find(".rtm_fwd_1"), std::string::npos);
    // The timing cell follows the new name.
    const TDB_NETLIST_CELL* cell = m_run.state().tdb_netlist()->get_cell_from_atom_id(shared->get_id());
    ASSERT_NE(cell, nullptr);
    ASSERT_NE(cell->get_sta_cell_info(), nullptr);
    EXPECT_EQ(cell->get_sta_cell_info()->name, shared->get_instance_name()->get_short_hpath(0));
    // The golden name is the one the output had before the rename. It is stored per output term,
    // and this test switches on the option RTM_ENABLE_ONESPIN_FV for it.
    EXPECT_EQ(mgr.golden_name_hash().at(shared_q), shared_old);

    // A second rename overwrites the golden name.
    const HDB_INSTANCE_NAME* first_new = shared->get_instance_name();
    mgr.update_ff_atom_name(shared, ".again");
    EXPECT_EQ(mgr.golden_name_hash().at(shared_q), first_new);

    // Only flip-flops are renamed.
    CDB_ATOM_NODE* lut = shared->get_input_term_by_type(l_d, 0)->get_source(0)->get_my_node();
    EXPECT_EQ(internal_error_text([&] { mgr.update_ff_atom_name(lut, "x"); }), "ff_node->is_ff()");

    // The variable starts out non-null so that a failed lookup can be seen to leave the caller's
    // pointer as it was.
    HDB_INSTANCE_NAME* iname = own_q_name;
    EXPECT_FALSE(mgr.get_hdb_name_from_tdb_string_name("no such node", iname));
    EXPECT_EQ(iname, own_q_name);
}

// A plain base gets the suffix directly, as in base + "ERTM". If the base is itself a synthesized
// name, an underscore goes in between, so the second name contains "_ERTM".
TEST_F(RtmAtomMgrFfs, UniqueNamesMarkSynthesizedBases)
{
    RTM_ATOM_MGR mgr(&m_run.state());
    HDB_INSTANCE_NAME* plain = const_cast<HDB_INSTANCE_NAME*>(ff(m_ff_slots[0])->get_instance_name());
    HDB_INSTANCE_NAME* first = mgr.create_unique_synthesized_name(plain, "ERTM");
    HDB_INSTANCE_NAME* second = mgr.create_unique_synthesized_name(first, "ERTM");
    const std::string base = plain->get_short_hpath(0);
    EXPECT_EQ(first->get_short_hpath(0).find(base + "ERTM"), 0u) << first->get_short_hpath(0);
    EXPECT_NE(second->get_short_hpath(0).find("_ERTM"), std::string::npos) << second->get_short_hpath(0);
    // Same base and same suffix as the first call, yet a different name object has to come back.
    EXPECT_NE(mgr.create_unique_synthesized_name(plain, "ERTM"), first);
}

// For one timing-node name the first booking wins and later ones are ignored. This must hold
// whether or not a lookup has happened in between.
TEST_F(RtmAtomMgrFfs, FirstBookingOfATimingNodeNameHolds)
{
    ASSERT_GE(m_ff_slots.size(), 2u);
    CDB_ATOM_NODE* a = ff(m_ff_slots[0]);
    CDB_ATOM_NODE* b = ff(m_ff_slots[1]);
    // Turns a miss into a null pointer, so hits and misses can be checked with a single
    // comparison.
    auto lookup = [](const RTM_ATOM_MGR& mgr, const std::string& name) {
        HDB_INSTANCE_NAME* iname = nullptr;
        return mgr.get_hdb_name_from_tdb_string_name(name, iname) ? iname : nullptr;
    };
    for (const bool verbose : {false, true}) {
        SCOPED_OPTION<decltype(RTM_CFG::RTM_LOCATE_VERBOSE)> locate(RTM_CFG::RTM_LOCATE_VERBOSE, verbose);
        msg_clear_records();
        RTM_ATOM_MGR mgr(&m_run.state());
        // "n~X" is a prefix of "n~XY", and "n~" is a prefix of both. Lookups must match the whole
        // name, so the two bookings stay apart and "n~" finds nothing.
        mgr.map_tdb_name_to_hdb_name("n~X", a);
        mgr.map_tdb_name_to_hdb_name("n~XY", b);
        mgr.map_tdb_name_to_hdb_name("n~X", b);
        EXPECT_EQ(lookup(mgr, "n~X"), a->get_instance_name()) << verbose;
        EXPECT_EQ(lookup(mgr, "n~XY"), b->get_instance_name()) << verbose;
        EXPECT_EQ(lookup(mgr, "n~"), nullptr) << verbose;
        // Bookings after a lookup still count, and still yield to older ones.
        mgr.map_tdb_name_to_hdb_name("m", a);
        mgr.map_tdb_name_to_hdb_name("n~XY", a);
        EXPECT_EQ(lookup(mgr, "m"), a->get_instance_name()) << verbose;
        EXPECT_EQ(lookup(mgr, "n~XY"), b->get_instance_name()) << verbose;
        // Only the bookings that hold are logged.
        EXPECT_EQ(rtm_logged("Mapping TDB_NODE n~X to ATOM_NODE " + a->get_string_hpath()), verbose);
        EXPECT_FALSE(rtm_logged("Mapping TDB_NODE n~X to ATOM_NODE " + b->get_string_hpath()));
        // A cleared manager forgets the bookings not looked up yet too.
        mgr.map_tdb_name_to_hdb_name("k", b);
        // At this point "k" has been booked but not looked up, while "m" has been through a
        // lookup. Clearing must drop both.
        mgr.clear();
        EXPECT_EQ(lookup(mgr, "k"), nullptr) << verbose;
        EXPECT_EQ(lookup(mgr, "m"), nullptr) << verbose;
    }
}

// The flag makes a difference for a bypassed flip-flop: its output is then called "/q", without
// the instance path. While the register is enabled, both settings give the full path.
TEST_F(RtmAtomMgrFfs, OutputTermNames)
{
    RTM_ATOM_MGR mgr(&m_run.state());
    CDB_ATOM_NODE* reg = ff(m_ff_slots[0]);
    CDB_ATOM_OTERM* q = reg->get_output_term_by_type(l_q, 0);
    EXPECT_EQ(mgr.get_oterm_name(q, false), "/ff_inst/0_instance/q");
    EXPECT_EQ(mgr.get_oterm_name(q, true), "/ff_inst/0_instance/q");
    CUT_DRIX_UTIL::disable_ff(reg);
    EXPECT_EQ(mgr.get_oterm_name(q, false), "/ff_inst/0_instance/q");
    EXPECT_EQ(mgr.get_oterm_name(q, true), "/q");

    CDB_ATOM_OTERM* lut_out = reg->get_input_term_by_type(l_d, 0)->get_source(0);
    // Makes sure that the atom takes the branch in which the usage value selects the name.
    ASSERT_EQ(lut_out->get_my_node()->get_atom_type(), 45);
    const struct
    {
        int usage;
        const char* name;
    } cases[] = {{8, "/sumout"}, {9, "/combout"}, {252, "/shareout"}, {0, "/cout"}, {7, nullptr}};
    // Rewrites the usage of one real output term case by case. Usage 7 has no name in the table,
    // so the call must raise an error and not return an empty name.
    for (const auto& c : cases) {
        lut_out->set_usage(c.usage);
        if (c.name != nullptr)
            EXPECT_EQ(mgr.get_oterm_name(lut_out, true), c.name);
        else
            EXPECT_EQ(internal_error_text([&] { mgr.get_oterm_name(lut_out, true); }), "Unknown LUT oterm type!");
    }
    EXPECT_EQ(internal_error_text([&] { mgr.get_oterm_name(nullptr, true); }), "oterm != nullptr");
}

}  // namespace

namespace {

// Removing the atom connects its sinks straight to whatever drove its data input. The atom also
// has to vanish from the netlist, the timing cells and the manager's list of modified atoms.
TEST_F(RtmAtomMgrFfs, RipOutHandsTheFanoutsToTheDataSource)
{
    ASSERT_GE(m_ff_slots.size(), 2u);
    CDB_ATOM_NODE* atom = ff(m_ff_slots[0]);
    CDB_ATOM_OTERM* q = atom->get_output_term_by_type(l_q, 0);
    CDB_ATOM_OTERM* source = atom->get_input_term_by_type(l_d, 0)->get_source(1);
    const std::vector<CDB_ATOM_ITERM*> sinks = l_fanout(q);
    ASSERT_FALSE(sinks.empty());
    // The id is kept because the atom no longer exists after the call; the later checks look it up
    // by id and do not touch the pointer.
    const int id = atom->get_id();
    TDB_NETLIST* tdb = m_run.state().tdb_netlist();
    ASSERT_NE(tdb->get_cell_from_atom_id(id), nullptr);

    RTM_ATOM_MGR mgr(&m_run.state());
    // Enters the atom as modified first, as an earlier edit would have done. A leftover entry
    // would be a pointer to a removed atom.
    mgr.modified_atoms().insert(atom);
    CDB_RE_ROUTING_MODIFIER modifier(m_run.state().chip_db()->get_atom_netlist()->get_routing(), "test");
    EXPECT_TRUE(mgr.rip_out_simple_ff_for_bypass(atom, &modifier));
    for (CDB_ATOM_ITERM* sink : sinks) EXPECT_EQ(sink->get_source(1), source);
    EXPECT_EQ(m_run.session().design().atoms->get_atom(id), nullptr);
    EXPECT_EQ(tdb->get_cell_from_atom_id(id), nullptr);
    EXPECT_TRUE(mgr.get_modified_atoms().empty());
    EXPECT_EQ(mgr.num_deleted_or_bypassed(), 1);

    // Without a data source nothing changes.
    CDB_ATOM_NODE* other = ff(m_ff_slots[1]);
    CDB_ATOM_ITERM* d = other->get_input_term_by_type(l_d, 0);
    // Cuts the data input from its driver, so there is no source to hand the fanouts to.
    ASSERT_TRUE(d->get_source(0)->delete_fanout(d, 0));
    const std::vector<CDB_ATOM_ITERM*> other_sinks = l_fanout(other->get_output_term_by_type(l_q, 0));
    EXPECT_EQ(internal_error_text([&] { mgr.rip_out_simple_ff_for_bypass(other, &modifier); }), "source_oterm");
    // The missing source has to be noticed before the first sink moves, otherwise part of the
    // fanout would be left undriven.
    EXPECT_EQ(l_fanout(other->get_output_term_by_type(l_q, 0)), other_sinks);
    EXPECT_NE(other->get_parent_netlist(), nullptr);
}

TEST_F(RtmAtomMgrFfs, FeedbackCopyNeedsASecondFanout)
{
    CDB_ATOM_NODE* atom = ff(m_ff_slots[0]);
    // Pins down the precondition of the test: with exactly one fanout there is no second sink to
    // split off for the copy.
    ASSERT_EQ(atom->get_output_term_by_type(l_q, 0)->fanout().size(), 1u);
    RTM_ATOM_MGR mgr(&m_run.state());
    EXPECT_EQ(internal_error_text([&] {
                  mgr.handle_qfbk_for_bypassed_ff(atom, m_run.state().amm_atom_mod_utility(),
                                                  A2C_INTERFACE::get_or_create_instance(), nullptr);
              }),
              "QFBK case with one fanout for " + atom->get_string_hpath());
}

}  // namespace

namespace {

// The shapes of the records are checked for the whole batch before the first edit. In the first
// case the routing-element record is valid, yet it must not be carried out because the flip-flop
// records are bad.
TEST_F(RtmAtomMgrRouting, BadRecordShapesStopTheApplicationBeforeAnyEdit)
{
    ASSERT_EQ(m_re_slot.get_type(), RTM_NODE_TYPE_RE);
    CDB_ATOM_OTERM* lut_out = driver();
    const std::vector<CDB_ATOM_ITERM*> sinks = l_fanout(lut_out);
    const RTM_DRIX_SLOT ff_slot = m_ff_slots[0];
    CDB_ATOM_OTERM* clock = clock_of(ff(ff_slot));
    const RTM_DRIX_CONVERT_INFO reg = record(ff_slot, true, clock);
    const RTM_DRIX_CONVERT_INFO comb = record(ff_slot, false, clock);
    struct CASE
    {
        std::vector<RTM_DRIX_CONVERT_INFO> ff_records;
        std::vector<RTM_DRIX_CONVERT_INFO> re_records;
        const char* error;
    };
    // The three cases are a chain headed by a bypass record, a routing element whose records
    // disagree on register or bypass, and a bypass for an element that is not pre-placed.
    const CASE cases[] = {
        {{comb, reg}, {reg}, "convert_info_vec[0].get_is_reg()"},
        {{}, {reg, comb}, "convert_info.get_is_reg() == convert_to_reg"},
        {{}, {comb}, "slot.is_drix_pre_placed()"},
    };
    for (const CASE& c : cases) {
        RTM_ATOM_MGR mgr(&m_run.state());
        // A slot without records gets no entry at all, which is not the same as an entry holding
        // an empty vector.
        if (!c.ff_records.empty()) mgr.slot_to_convert_info_vec_hash()[ff_slot.get_id()] = c.ff_records;
        std::vector<RTM_DRIX_CONVERT_INFO> re_records = c.re_records;
        // The records were made with the flip-flop's slot id, so the id is rewritten to match the
        // key they are stored under.
        for (RTM_DRIX_CONVERT_INFO& info : re_records) info.m_slot_id = m_re_slot.get_id();
        mgr.slot_to_convert_info_vec_hash()[m_re_slot.get_id()] = re_records;
        EXPECT_EQ(internal_error_text([&] { mgr.apply_changes_to_atom_netlist(nullptr); }), c.error);
        EXPECT_TRUE(mgr.get_new_atoms().empty()) << c.error;
        EXPECT_TRUE(mgr.get_modified_atoms().empty()) << c.error;
        EXPECT_EQ(l_fanout(lut_out), sinks) << c.error;
    }
}

}  // namespace

namespace {

// No conversion records are given here. The damaged routing alone must stop
// apply_changes_to_atom_netlist, and the error must also reach the message log.
TEST_F(RtmAtomMgrRouting, LostRoutingRegisterPartnerIsAnEngineError)
{
    ASSERT_EQ(m_re_slot.get_type(), RTM_NODE_TYPE_RE);
    // Hang the output pin's sink below a routing-register pair whose
    // partner entry the routing then loses.
    CDB_RE_ROUTING& routing = m_run.state().chip_db()->get_atom_netlist()->get_routing();
    CDB_ATOM_ITERM* sink = driver()->fanout()[0];
    const int pin = routing.get_first_iterm_mapping<CDB_RE_ROUTING_DRIX_SKIP>(sink, CDB_ATOM_LOGICAL_PORT(sink));
    // A result of -1 means that the sink has no node in the routing, and then there would be no
    // parent to insert the pair under.
    ASSERT_NE(pin, -1);
    const int element = routing.get_parent(pin);
    CDB_ATOM_NETLIST* atoms = m_run.state().chip_db()->get_atom_netlist();
    CDB_ATOM_NODE* reg = atoms->create_atom(CDB_ATOM_KIND_FF, "lost_partner");
    const std::pair<int, int> pair =
        routing.add_drix_pair(element, atoms->add_iterm(reg, l_d, 0, "d"), atoms->add_oterm(reg, l_q, 0, "q"), true);
    // The pair goes in under the pin's old parent, and the pin then moves below the second node of
    // the pair. Walking up from the sink therefore meets the register pair first.
    routing.move_node(pin, pair.second);
    // Drops the partner entry while the node itself stays in the tree, so a walk still arrives at
    // the node and then fails to find its counterpart.
    routing.forget_drix_partner(pair.second);

    RTM_ATOM_MGR mgr(&m_run.state());
    msg_clear_records();
    EXPECT_EQ(internal_error_text([&] { mgr.apply_changes_to_atom_netlist(nullptr); }), "Key not found");
    EXPECT_TRUE(rtm_logged_containing("Key not found"));
}

}  // namespace
