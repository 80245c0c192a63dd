// The register-slot don't-touch pass and its rules: which reasons each kind
// of slot receives, the per-atom rules with their switches and masks, the
// clock-source rules with their companion records, the PLL drivers, and the
// timing-constraint and analyzer tests of the store.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host/cdb/cdb_atom.h"
#include "host/cga/cga.h"
#include "host/cut/cut_atom_util.h"
#include "host/gen/gen_profile_bins.h"
#include "host/hdb/hdb.h"
#include "host/khd/khd.h"
#include "host/khd/khd_partition.h"
#include "host/msg/msg.h"
#include "host/sta/sta.h"
#include "host/tdb/tdb_netlist.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/restrictions/rtm_dont_touch.h"
#include "rtm/netlist/rtm_drix_slot.h"
#include "rtm/netlist/rtm_netlist.h"
#include "rtm/netlist/rtm_node_capacity.h"
#include "tests/support/rtm_test_graphs.h"
#include "tests/support/rtm_test_support.h"

namespace {

using CFG = RTM_CFG;
// Turns a reason number into its mask bit, so l_bit(6) is 64 and l_bit(16) is 65536. The one is
// widened to 64 bits before the shift because the reasons tested here go up to 58, far past what
// an int can hold. The argument must stay within 0 to 63.
constexpr uint64_t l_bit(int type) { return uint64_t{1} << type; }

// A hand-built netlist whose joins connect the atoms too, the build inputs
// over it and a store of the chosen mode, filled by the slot pass.
class RtmDontTouchSlotRules : public ::testing::Test, protected RTM_TEST_HOST_NETLIST, protected RTM_TEST_BUILD_INPUTS
{
protected:
    // The two switches belong to the netlist base and are set here so that they hold before a test
    // body builds its first flip-flop. Rules that look at atom connections, such as the PLL and
    // local clock ones, would otherwise have nothing to follow between joined atoms.
    RtmDontTouchSlotRules()
    {
        m_join_atoms = true;
        m_timed_edges = true;
        m_cap = std::make_unique<RTM_NODE_CAPACITY_TORVEX10>(nullptr, nullptr);
        msg_clear_records();
    }
    // KHD_ROOT is reached through a static getter and outlives the fixture, so partitions and
    // design flags set by one test would show up in the next unless they are removed here. The
    // build inputs are released first, while the netlist members they were built over still exist.
    ~RtmDontTouchSlotRules() override
    {
        release_build_inputs();
        KHD_ROOT::get()->clear_partitions();
        KHD_ROOT::get()->reset();
    }

    // The build inputs and a store of the mode, then the slot pass.
    void run(bool prediction = false, bool depopulation = false, bool early = false)
    {
        // A run can be repeated after the netlist or an option has changed: the inputs are rebuilt
        // and a fresh store replaces the old one, so no reasons carry over. References obtained
        // from record() die with the old store. Tests that skip run() and call make_build_inputs()
        // alone still get a usable m_dt from it.
        make_build_inputs(&m_view, &m_tdb, &m_atoms, nullptr, early);
        m_dt = std::make_unique<RTM_DONT_TOUCH_MGR>(m_skip.get(), &m_ksf, nullptr, *m_mgr, &m_atoms, prediction,
                                                    depopulation, early);
        m_dt->determine_slot_dont_touches(nullptr);
    }
    // The raw reasons of the keeper's slot record, 0 without one.
    uint64_t reasons(const TDB_NODE* keeper) const
    {
        // Raw means that reasons masked out by a user setting still count here. A slot whose
        // single reason is ignored gives a nonzero value although is_dont_touch() says false. A
        // zero does not tell a missing record from one with no reasons.
        const RTM_DONT_TOUCH* dt = m_dt->get_dont_touch(slot_of(keeper));
        return dt == nullptr ? 0 : dt->m_types.to_ullong();
    }
    // A missing record is reported as a test failure, but the test goes on, since a function
    // returning a reference cannot use a fatal assertion. The static empty record gives the caller
    // something valid to read in that case.
    const RTM_DONT_TOUCH& record(const TDB_NODE* keeper) const
    {
        const RTM_DONT_TOUCH* dt = m_dt->get_dont_touch(slot_of(keeper));
        EXPECT_NE(dt, nullptr);
        static const RTM_DONT_TOUCH s_none;
        return dt == nullptr ? s_none : *dt;
    }
    // An asynchronous clear on the flip-flop, driven by a new LUT.
    void add_aclear(const FF& f)
    {
        // Changes the atom netlist alone: no timing node or edge is added. That is enough for the
        // clear rule, which the tests see fire after this call.
        CDB_ATOM_NODE* drv = m_atoms.create_atom(CDB_ATOM_KIND_LUT, f.atom->get_string_hpath() + "_clr");
        CDB_ATOM_OTERM* out = m_atoms.add_oterm(drv, DB_OPORT_COMBOUT, 0, "out");
        m_atoms.connect(out, m_atoms.add_iterm(f.atom, DB_IPORT_ACLR, 0, "clrn"));
    }
    // Drives the flip-flop's clock input from a new clock buffer with the
    // given global-signal kind.
    CDB_ATOM_ITERM* drive_clock(const FF& f, int kind)
    {
        // The flip-flop must already have its clock terminal, since the lookup result is used
        // without a test. The driver is named after the flip-flop with "_ck" added, and the local
        // clock test relies on that name when it checks the reported clock.
        CDB_ATOM_NODE* drv = m_atoms.create_atom(CDB_ATOM_KIND_LUT, f.atom->get_string_hpath() + "_ck");
        CDB_ATOM_ITERM* clk = f.atom->get_input_term_by_type(DB_IPORT_CLK, 0);
        m_atoms.connect(m_atoms.add_oterm(drv, DB_OPORT_COMBOUT, 0, "out"), clk);
        clk->set_global_kind(kind);
        return clk;
    }
};

TEST_F(RtmDontTouchSlotRules, PlainChainHasNoRecordsAndProfileBinsClose)
{
    CHAIN c = chain();
    // Bin records are kept statically, so they are cleared first; otherwise runs of earlier tests
    // would add to the counts of exactly one expected below. The bin names in the loop are lookup
    // keys and must match the pass letter for letter.
    GEN_PROFILE_BINS::clear_records();
    run();
    EXPECT_EQ(reasons(c.a.reg), 0u);
    EXPECT_EQ(reasons(c.b.reg), 0u);
    EXPECT_EQ(m_dt->slot_dont_touches().size(), 0u);
    for (const char* bin : {"determine_slot_dont_touches", "Intialize environment before parallel DT processing",
                            "Parallel Processing"}) {
        const GEN_PROFILE_BIN_RECORD r = GEN_PROFILE_BINS::get_record(bin);
        EXPECT_EQ(r.opened, 1) << bin;
        EXPECT_EQ(r.closed, 1) << bin;
        EXPECT_EQ(r.tag, "RTM") << bin;
    }
}

TEST_F(RtmDontTouchSlotRules, EmptyNetlistRunsNoLoop)
{
    run();
    EXPECT_EQ(m_dt->slot_dont_touches().size(), 0u);
    // Opened is compared with closed instead of with a fixed count, so the check holds whether or
    // not the bin is entered for an empty netlist; it fails if a bin is left open.
    EXPECT_EQ(GEN_PROFILE_BINS::get_record("Parallel Processing").closed,
              GEN_PROFILE_BINS::get_record("Parallel Processing").opened);
}

TEST_F(RtmDontTouchSlotRules, WholeDesignSwitchSparesEarlyRetiming)
{
    CHAIN c = chain();
    // The option stays set until the end of the test, so the early run below still sees it. Its
    // zero therefore comes from the early mode and not from the switch having been put back.
    SCOPED_OPTION<decltype(CFG::RTM_DISABLE_ALL_TESSO_RETIMING)> off(CFG::RTM_DISABLE_ALL_TESSO_RETIMING, true);
    run();
    EXPECT_EQ(reasons(c.a.reg), l_bit(43));
    EXPECT_EQ(reasons(c.b.reg), l_bit(43));
    run(false, false, true);
    EXPECT_EQ(reasons(c.a.reg), 0u);
}

TEST_F(RtmDontTouchSlotRules, LoopFlagAndHostDontTouchFlags)
{
    CHAIN c = chain();
    c.a.reg->add_flags(TDB_NODE_FLAG_SCC);
    c.b.reg->add_flags(0x2000u);
    // A clock source of a carrying the host flag: examined only because a
    // itself has none.
    TDB_NODE* ck = node("ck", 0x2000u);
    edge(ck, c.a.clk);
    TDB_NODE* ck2 = node("ck2", 0x2000u);
    edge(ck2, c.a.reg, TDB_EDGE_FANIN_TYPE_CLOCK);
    run();
    // Reason 0 comes from a's own loop flag. Reason 16 must come from a clock source, because a
    // does not carry 0x2000 itself. Together they give 1 + 65536 = 65537.
    EXPECT_EQ(reasons(c.a.reg), l_bit(0) | l_bit(16));
    EXPECT_EQ(reasons(c.b.reg), l_bit(16));
}

TEST_F(RtmDontTouchSlotRules, AsynchronousClearMasks)
{
    FF f = ff("f");
    add_aclear(f);
    struct CASE
    {
        const char* what;
        bool convert;
        bool depop;
        int assignment;  // the exploration's asynchronous-clear setting, -1 none
        uint64_t ignored;
        uint64_t preserved;
    };
    // Reason 41 is expected in each row; what varies is the mask beside it. In "convert" the types
    // and the ignored mask both hold bit 41, so the record exists but the slot is not a
    // don't-touch. Under depopulation the same switch leaves the ignored mask empty, and the slot
    // stays restricted.
    const CASE cases[] = {
        {"plain", false, false, -1, 0, 0},
        {"convert", true, false, -1, l_bit(41), 0},
        {"convert in depopulation", true, true, -1, 0, 0},
        {"preserve", false, false, 430, 0, l_bit(41)},
        {"ignore", false, false, 431, l_bit(41), 0},
    };
    for (const CASE& k : cases) {
        SCOPED_OPTION<decltype(CFG::RTM_ASYNCH_CLEAR_CONVERT)> conv(CFG::RTM_ASYNCH_CLEAR_CONVERT, k.convert);
        // All three fields are rewritten on each turn, so a row with -1 also clears what an
        // earlier row had set.
        m_ksf.m_is_skyhop_flow = k.assignment >= 0;
        m_ksf.m_asynch_clear_set = k.assignment >= 0;
        m_ksf.m_asynch_clear = static_cast<ACF_ENUM_VALUE_ENUM>(k.assignment >= 0 ? k.assignment : 0);
        run(false, k.depop);
        const RTM_DONT_TOUCH& dt = record(f.reg);
        EXPECT_EQ(dt.m_types.to_ullong(), l_bit(41)) << k.what;
        EXPECT_EQ(dt.m_user_ignored_types, k.ignored) << k.what;
        EXPECT_EQ(dt.m_user_preserved_types, k.preserved) << k.what;
        EXPECT_EQ(m_dt->is_dont_touch(slot_of(f.reg)), k.ignored == 0) << k.what;
    }
    m_ksf.m_is_skyhop_flow = m_ksf.m_asynch_clear_set = true;
    // A value the rule does not know must end in an internal error and not be quietly treated as
    // one of the settings. The flags are cleared right afterwards, since the next plain run would
    // otherwise stop with the same error.
    m_ksf.m_asynch_clear = static_cast<ACF_ENUM_VALUE_ENUM>(5);
    EXPECT_EQ(internal_error_text([&] { run(); }), "Unknown aclear enum 5");
    m_ksf.m_is_skyhop_flow = m_ksf.m_asynch_clear_set = false;
    // Unlike the masks above, this switch keeps reason 41 from being recorded at all, so the raw
    // value is zero too.
    SCOPED_OPTION<decltype(CFG::RTM_HAVING_ASYNCH_CLEAR_IS_DONT_TOUCH)> off(CFG::RTM_HAVING_ASYNCH_CLEAR_IS_DONT_TOUCH,
                                                                            false);
    run();
    EXPECT_EQ(reasons(f.reg), 0u);
}

// The first run shows that an inverted clock is accepted by default. With the option on, g is the
// telling case: its main clock is not inverted, so a rule that looked at DB_IPORT_CLK alone would
// miss it.
TEST_F(RtmDontTouchSlotRules, InvertedClockOnAnyClockPort)
{
    FF f = ff("f");
    FF g = ff("g");
    // g: a RAM-style second clock input that is inverted while the main
    // clock is not.
    f.atom->get_input_term_by_type(DB_IPORT_CLK, 0)->set_inverted(true);
    m_atoms.add_iterm(g.atom, DB_IPORT_CLK0, 0, "clk0")->set_inverted(true);
    run();
    EXPECT_EQ(reasons(f.reg), 0u);
    SCOPED_OPTION<decltype(CFG::RTM_INVERTED_CLOCK_IS_DONT_TOUCH)> on(CFG::RTM_INVERTED_CLOCK_IS_DONT_TOUCH, true);
    run();
    EXPECT_EQ(reasons(f.reg), l_bit(38));
    EXPECT_EQ(reasons(g.reg), l_bit(38));
}

TEST_F(RtmDontTouchSlotRules, LocallyRoutedClockByGlobalKind)
{
    std::vector<FF> ffs;
    const int kinds[] = {0, 1, 2, 3, 4, 5, 31};
    for (const int kind : kinds) {
        ffs.push_back(ff("k" + std::to_string(kind)));
        drive_clock(ffs.back(), kind);
    }
    FF unclocked = ff("unclocked");
    run();
    for (size_t i = 0; i < ffs.size(); ++i) {
        // Kinds 0, 3 and 4 count as locally routed, the other kinds in the list do not. The
        // flip-flop without a clock driver must also stay unmarked, so an unconnected clock input
        // is not taken for a local one.
        const bool local = kinds[i] == 0 || kinds[i] == 3 || kinds[i] == 4;
        EXPECT_EQ(reasons(ffs[i].reg), local ? l_bit(36) : 0u) << kinds[i];
    }
    EXPECT_EQ(reasons(unclocked.reg), 0u);
    std::string clock_name;
    // The direct query also hands back the name of the driving atom through its last argument.
    // Null for both the atom and the node is accepted and answers false.
    EXPECT_TRUE(m_dt->driven_by_local_clock(ffs[0].atom, ffs[0].reg, clock_name));
    EXPECT_EQ(clock_name, "k0_ck");
    EXPECT_FALSE(m_dt->driven_by_local_clock(nullptr, nullptr, clock_name));
}

TEST_F(RtmDontTouchSlotRules, RamClockCountsOnlyWhenItsRegisterUsesIt)
{
    CDB_ATOM_NODE* ram = m_atoms.create_atom(CDB_ATOM_KIND_RAM, "ram");
    CDB_ATOM_ITERM* clk0 = m_atoms.add_iterm(ram, DB_IPORT_CLK0, 0, "clk0");
    CDB_ATOM_ITERM* clk1 = m_atoms.add_iterm(ram, DB_IPORT_CLK1, 0, "clk1");
    CDB_ATOM_NODE* drv = m_atoms.create_atom(CDB_ATOM_KIND_LUT, "ck");
    // Just clk0 gets a driver, and its global kind is left at the default, which the last check
    // shows to count as local. What decides is thus whether the register is reached from clk0, not
    // what the RAM atom as a whole is connected to.
    m_atoms.connect(m_atoms.add_oterm(drv, DB_OPORT_COMBOUT, 0, "out"), clk0);
    TDB_NODE* reg = cell_node(ram, "reg", TDB_NODE_FLAG_REG);
    TDB_NODE* c1 = cell_node(ram, "clk1", 0);
    m_tdb.set_node_iterm(c1, clk1);
    edge(c1, reg, TDB_EDGE_FANIN_TYPE_CLOCK);
    make_build_inputs(&m_view, &m_tdb, &m_atoms, nullptr, false);
    std::string name;
    EXPECT_FALSE(m_dt->driven_by_local_clock(ram, reg, name));  // the register uses clk1 only
    TDB_NODE* c0 = cell_node(ram, "clk0", 0);
    m_tdb.set_node_iterm(c0, clk0);
    // The build inputs are not remade after this edge, yet the answer changes, so the query reads
    // the clock edges of the register at the time of the call.
    edge(c0, reg, TDB_EDGE_FANIN_TYPE_CLOCK);
    EXPECT_TRUE(m_dt->driven_by_local_clock(ram, reg, name));
    EXPECT_EQ(name, "ck");
}

TEST_F(RtmDontTouchSlotRules, LocallyRoutedClockMarksTransferNeighbours)
{
    CHAIN c = chain();
    // p feeds a through a LUT; b feeds z only through z's asynchronous
    // clear.
    FF p = ff("p");
    LUT lp = lut("lp");
    // The data path is now p, lp, a, l, b. With a on a local clock, p and b are its neighbours one
    // register away in either direction and should receive 37, while a itself gets 36.
    join(p, lp, c.a);
    FF z = ff("z");
    TDB_NODE* zclr = cell_node(z.atom, "clrn", 0);
    edge(zclr, z.reg, TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB);
    edge(c.b.q, zclr);
    drive_clock(c.a, 0);
    drive_clock(z, 3);
    run();
    EXPECT_EQ(reasons(c.a.reg), l_bit(36));
    EXPECT_EQ(reasons(c.b.reg), l_bit(37));  // forward neighbour
    EXPECT_EQ(reasons(p.reg), l_bit(37));    // backward neighbour
    EXPECT_EQ(reasons(z.reg), l_bit(36));    // b is behind z's clear only
    // The companion merged into b's record is the only one stored for b.
    EXPECT_EQ(m_dt->slot_dont_touches().size(), 4u);

    // Switches off just the companion records: a keeps 36 for its own clock, while p and b lose 37
    // and have no other reason.
    SCOPED_OPTION<decltype(CFG::RTM_LOCALLY_ROUTED_CLOCK_TRANSFER_IS_DONT_TOUCH)> no_transfer(
        CFG::RTM_LOCALLY_ROUTED_CLOCK_TRANSFER_IS_DONT_TOUCH, false);
    run();
    EXPECT_EQ(reasons(c.a.reg), l_bit(36));
    EXPECT_EQ(reasons(c.b.reg), 0u);
    EXPECT_EQ(reasons(p.reg), 0u);
}

TEST_F(RtmDontTouchSlotRules, CompanionKeepsTheUserMasksOfTheSlotRecord)
{
    // b's own record holds 41 ignored by the exploration's setting; the
    // companion of a's locally routed clock must not bring it back, in
    // whichever order the workers store them.
    CHAIN c = chain();
    drive_clock(c.a, 0);
    add_aclear(c.b);
    SCOPED_OPTION<decltype(CFG::RTM_ASYNCH_CLEAR_CONVERT)> conv(CFG::RTM_ASYNCH_CLEAR_CONVERT, true);
    run();
    const RTM_DONT_TOUCH& b = record(c.b.reg);
    // Merging adds up the types but leaves the ignored mask alone: b holds 37 and 41, of which 41
    // is ignored, so 37 is the reason that still restricts it. Losing the mask in the merge would
    // bring 41 back into force.
    EXPECT_EQ(b.m_types.to_ullong(), l_bit(37) | l_bit(41));
    EXPECT_EQ(b.m_user_ignored_types, l_bit(41));
}

TEST_F(RtmDontTouchSlotRules, PllDriversAreTheNearestKeeperAtoms)
{
    CHAIN c = chain();
    // a.q -> l -> PLL reference input: a drives the PLL, l does not.
    CDB_ATOM_NODE* pll = m_atoms.create_atom(CDB_ATOM_KIND_LUT, "pll");
    pll->set_atom_type(248);
    // The LUT now feeds both b and the PLL. The search goes backwards from the PLL input and
    // passes through l, which is no keeper, until it meets a. Being fed by the same LUT does not
    // make b a driver, so it gets no reason 6.
    m_atoms.connect(c.l.atom->get_output_term_by_type(DB_OPORT_COMBOUT, 0),
                    m_atoms.add_iterm(pll, DB_IPORT_DATAIN, 0, "refclk"));
    run();
    EXPECT_TRUE(m_dt->get_pll_drivers().exists(c.a.atom->get_id()));
    EXPECT_FALSE(m_dt->get_pll_drivers().exists(c.l.atom->get_id()));
    EXPECT_EQ(m_dt->get_pll_drivers().size(), 1u);
    EXPECT_EQ(reasons(c.a.reg), l_bit(6));
    EXPECT_EQ(reasons(c.b.reg), 0u);
}

TEST_F(RtmDontTouchSlotRules, DesignWithoutPllHasNoDrivers)
{
    CHAIN c = chain();
    run();
    EXPECT_EQ(m_dt->get_pll_drivers().size(), 0u);
    EXPECT_EQ(reasons(c.a.reg), 0u);
}

TEST_F(RtmDontTouchSlotRules, SlotKindsAndTheirReasons)
{
    CHAIN c = chain();
    FF buried = ff("buried", false);
    TDB_NODE* latch = node("latch", TDB_NODE_FLAG_LATCH);
    TDB_NODE* in = pin("in", true);
    edge(in, c.a.d);
    SCOPED_OPTION<decltype(CFG::RTM_TERMINAL_IS_DONT_TOUCH)> terminals(CFG::RTM_TERMINAL_IS_DONT_TOUCH, true);
    run();
    EXPECT_EQ(reasons(buried.reg), l_bit(18));
    // Confirms the classification first, so that a failure of the next check points to the rule
    // and not to the slot kind.
    ASSERT_EQ(m_mgr->get_drix_type(RTM_DRIX_NODE_TRAIT_KEEPER, RNL_NODE_P(latch)), RTM_NODE_TYPE_LATCH);
    EXPECT_EQ(reasons(latch), l_bit(22));
    EXPECT_EQ(reasons(in), l_bit(23));
    EXPECT_EQ(reasons(c.a.reg), 0u);

    // The terminal switch is still on here. The new option adds 44 to the plain register a, which
    // had no reason before.
    SCOPED_OPTION<decltype(CFG::RTM_DEPOPULATE_REPOP_ONLY_DURING_RETIME)> repop(
        CFG::RTM_DEPOPULATE_REPOP_ONLY_DURING_RETIME, true);
    run();
    EXPECT_EQ(reasons(c.a.reg), l_bit(44));
    EXPECT_EQ(reasons(buried.reg), l_bit(18));  // buried slots never get 44
}

TEST_F(RtmDontTouchSlotRules, AnalyzerAndClockSourceRestrictions)
{
    CHAIN c = chain();
    TDB_NODE* in = pin("clkpin", true);
    edge(in, c.a.clk);
    sta_get_db_mgr()->set_node_updatable_incrementally(c.b.reg->get_id(), false);
    STA_CONSTRAINTS constraints;
    STA_CLOCK clk;
    clk.name = "clk";
    // The pin is a clock source by this constraint, not by its edge to a. It gets 24, while a,
    // which is merely clocked by it, stays free. Reason 23 is absent because the terminal switch
    // is not set in this test.
    clk.source_node = in->get_id();
    constraints.clocks.push_back(clk);
    STA_TIMER_ENGINE engine(&m_tdb, constraints);
    sta_get_db_mgr()->set_current(&m_tdb, &engine);
    sta_get_db_mgr()->set_node_updatable_incrementally(c.b.reg->get_id(), false);
    run();
    EXPECT_EQ(reasons(c.b.reg), l_bit(39));
    EXPECT_EQ(reasons(in), l_bit(24));
    EXPECT_EQ(reasons(c.a.reg), 0u);
    // The engine is a local of this test, so the analyzer's manager has to drop its pointer before
    // the engine is destroyed.
    sta_get_db_mgr()->set_current(&m_tdb, nullptr);
}

TEST_F(RtmDontTouchSlotRules, UselessNodesOnlyInDepopulationByDefault)
{
    // A register without a clock belongs to no clocked component.
    CDB_ATOM_NODE* atom = m_atoms.create_atom(CDB_ATOM_KIND_FF, "free");
    TDB_NODE* reg = cell_node(atom, "reg", TDB_NODE_FLAG_REG);
    TDB_NODE* q = cell_node(atom, "q", 0);
    m_tdb.set_node_oterm(q, m_atoms.add_oterm(atom, DB_OPORT_REG_OUT, 0, "q"));
    edge(reg, q);
    run();
    // These two checks give the zero below its meaning: the register does have a slot and is
    // judged useless, so the lack of a record is a decision of the default mode.
    ASSERT_NE(m_mgr->get_drix_type(RTM_DRIX_NODE_TRAIT_KEEPER, RNL_NODE_P(reg)), RTM_NODE_TYPE_UNKNOWN);
    ASSERT_TRUE(m_skip->is_useless_node(RNL_NODE_P(reg)));
    EXPECT_EQ(reasons(reg), 0u);
    run(false, true);
    EXPECT_TRUE((reasons(reg) & l_bit(51)) != 0);
    // With skipping turned off, an ordinary run records 51 as well. The bit is tested alone, so
    // other reasons on this unclocked register would not disturb the check.
    SCOPED_OPTION<decltype(CFG::RTM_SKIP_USELESS_NODES)> keep(CFG::RTM_SKIP_USELESS_NODES, false);
    run();
    EXPECT_TRUE((reasons(reg) & l_bit(51)) != 0);
}

TEST_F(RtmDontTouchSlotRules, RestrictedRoutingRegisterEndsTheDepopulationFlowOnly)
{
    FF f = ff("f");
    f.atom->set_element_kind(CUT_REGISTER_KIND_DRIX);
    // Gives the register a reason to be found: the whole-design switch marks it with 43. In the
    // depopulation flow, a reason on a register of this kind raises the error, unless the sanity
    // checks are off.
    SCOPED_OPTION<decltype(CFG::RTM_DISABLE_ALL_TESSO_RETIMING)> off(CFG::RTM_DISABLE_ALL_TESSO_RETIMING, true);
    EXPECT_EQ(internal_error_text([&] { run(); }), "");
    EXPECT_EQ(internal_error_text([&] { run(false, true); }), "ERROR in Depop Flow: Found don't touch on a DRIX FF!");
    SCOPED_OPTION<decltype(CFG::RTM_DEPOP_SANITY_CHECKS)> unchecked(CFG::RTM_DEPOP_SANITY_CHECKS, false);
    EXPECT_EQ(internal_error_text([&] { run(false, true); }), "");
}

TEST_F(RtmDontTouchSlotRules, EarlyRetimingAtomRules)
{
    FF f = ff("f");
    HDB_INSTANCE_NAME top("top");
    HDB_INSTANCE_NAME mid("mid", &top);
    HDB_INSTANCE_NAME leaf("leaf", &mid);
    f.atom->set_instance_name(&leaf);
    // leaf's partition is not a PR partition; its grandparent is.
    KHD_PARTITION* root = KHD_ROOT::get()->add_partition("root");
    KHD_PARTITION* pr = KHD_ROOT::get()->add_partition("pr");
    KHD_PARTITION* inner = KHD_ROOT::get()->add_partition("inner");
    root->add_instance_root(&top);
    pr->add_instance_root(&mid);
    pr->set_is_pr_partition(true);
    pr->set_parent(root);
    // This is leaf's own partition and it is not marked. The atom counts as inside a PR partition
    // because the walk up the parents reaches pr. Clearing the mark on pr below turns the answer
    // to false, which shows that nothing else in the chain causes it.
    KHD_PARTITION* child = KHD_ROOT::get()->add_partition("child");
    child->set_parent(pr);
    child->add_instance_root(&leaf);
    (void)inner;
    KHD_ROOT::get()->get_design("")->set_has_pr_partition(true);
    EXPECT_TRUE(rtm_atom_is_in_pr_partition(f.atom));
    pr->set_is_pr_partition(false);
    EXPECT_FALSE(rtm_atom_is_in_pr_partition(f.atom));
    pr->set_is_pr_partition(true);

    SCOPED_OPTION<decltype(CFG::RTM_EARLY_RETIMER_PR_PARTITION_IS_DONT_TOUCH)> pr_on(
        CFG::RTM_EARLY_RETIMER_PR_PARTITION_IS_DONT_TOUCH, true);
    run();
    EXPECT_EQ(reasons(f.reg), 0u);  // not an early retiming
    run(false, false, true);
    EXPECT_TRUE(m_dt->has_pr_partition());
    EXPECT_EQ(reasons(f.reg), l_bit(55));
}

TEST_F(RtmDontTouchSlotRules, ReadOnlyPartitionInPredictionOnly)
{
    FF f = ff("f");
    f.atom->set_modifiable(false);
    run();
    EXPECT_EQ(reasons(f.reg), 0u);
    run(true);
    EXPECT_EQ(reasons(f.reg), l_bit(48));
    // The Tcl mode of the prediction ignores the modifiable flag.
    RTM_DONT_TOUCH dt;
    // Needs a store built for prediction, which the run just above provides. On the ordinary store
    // made by the last run, the same call ends in an internal error.
    m_dt->set_is_racad_ksta_tcl_mode();
    m_dt->determine_dont_touch_partitions(f.atom, dt, true);
    EXPECT_TRUE(dt.m_types.none());
    run();
    EXPECT_EQ(internal_error_text([&] { m_dt->set_is_racad_ksta_tcl_mode(); }), "m_racad_mode");
}

TEST_F(RtmDontTouchSlotRules, SkyhopHierarchyAndDuplicateRegisters)
{
    FF f = ff("f");
    HDB_INSTANCE_NAME inst("u1");
    f.atom->set_instance_name(&inst);
    // Saved and restored by hand, so no fatal assertion may be placed before the restore, or the
    // setting would leak into later tests. The restore must also come before the duplicate
    // register checks: with the switch on and the flow flag off, those runs would report 58 again.
    const bool saved = CFG::RTM_ENABLE_SKYHOP_COMPILE;
    CFG::RTM_ENABLE_SKYHOP_COMPILE = true;
    run();
    EXPECT_EQ(reasons(f.reg), l_bit(58));  // not a Skyhop flow: no hierarchy enabled
    m_ksf.m_is_skyhop_flow = true;
    run();
    EXPECT_EQ(reasons(f.reg), 0u);  // enabled unless the instance says otherwise
    inst.get_option_interface()->set_bool(ACF_VARIABLE_TYPE_ENUM{1212}, false);
    run();
    EXPECT_EQ(reasons(f.reg), l_bit(58));
    CFG::RTM_ENABLE_SKYHOP_COMPILE = saved;
    m_ksf.m_is_skyhop_flow = false;

    // The instance option has no effect in an ordinary run and gives 57 in an early one, until the
    // ignore switch is set.
    inst.get_option_interface()->set_int(ACF_VARIABLE_TYPE_ENUM{930}, 1);
    run();
    EXPECT_EQ(reasons(f.reg), 0u);
    run(false, false, true);
    EXPECT_EQ(reasons(f.reg), l_bit(57));
    SCOPED_OPTION<decltype(CFG::RTM_IGNORE_DUPLICATE_REGISTERS)> ignore(CFG::RTM_IGNORE_DUPLICATE_REGISTERS, true);
    run(false, false, true);
    EXPECT_EQ(reasons(f.reg), 0u);
}

TEST_F(RtmDontTouchSlotRules, RuleDriverReturnsRawReasonsAndStoresNothing)
{
    FF f = ff("f");
    add_aclear(f);
    SCOPED_OPTION<decltype(CFG::RTM_ASYNCH_CLEAR_CONVERT)> conv(CFG::RTM_ASYNCH_CLEAR_CONVERT, true);
    make_build_inputs(&m_view, &m_tdb, &m_atoms, nullptr, false);
    RTM_DONT_TOUCH dt;
    // Starts with two entries on purpose of the check below: the rule driver must empty the list
    // itself and not append to what the caller passes in.
    std::vector<RTM_DONT_TOUCH> companions(2);
    EXPECT_TRUE(m_dt->determine_slot_dont_touch(RNL_NODE_P(f.reg), nullptr, dt, companions));
    EXPECT_TRUE(companions.empty());
    // The call returned true although its one reason, 41, is ignored through the convert switch.
    // The return value thus speaks of raw reasons, and a caller that needs the effective state has
    // to ask the record. The slot id is also left invalid, so filling it in is up to the caller.
    EXPECT_FALSE(dt.is_effective());
    EXPECT_EQ(dt.get_drix_slot_id(), RTM_DRIX_SLOT::INVALID_SLOT_ID);
    EXPECT_EQ(m_dt->slot_dont_touches().size(), 0u);
}

TEST_F(RtmDontTouchSlotRules, SlackCalculatorIsSharedAndCreatedOnce)
{
    ff("f");
    make_build_inputs(&m_view, &m_tdb, &m_atoms, nullptr, false);
    // The first call creates the calculator and later calls return the same pointer.
    STA_SLACK_CALCULATOR* first = m_dt->get_or_allocate_slack_calc();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(m_dt->get_or_allocate_slack_calc(), first);
}

TEST_F(RtmDontTouchSlotRules, RetimingNodeFlagsAreComparedUnderTestCompare)
{
    CHAIN c = chain();
    make_build_inputs(&m_view, &m_tdb, &m_atoms, nullptr, false);
    // The netlist, the view, the slot manager and the store each refer to the one before, so their
    // order of declaration matters: they are destroyed in reverse, and none outlives what it
    // points to.
    RTM_NETLIST rtm(nullptr, nullptr);
    rtm.initialize(&m_tdb);
    RTM_NODE* node = rtm.rtm_node_from_tdb_node(c.b.reg);
    ASSERT_NE(node, nullptr);
    const RNL_NETLIST view(&m_tdb, &rtm);
    RTM_DRIX_SLOT_MGR slots(const_cast<RNL_NETLIST*>(&view), false, nullptr, nullptr, nullptr, nullptr);
    RTM_DONT_TOUCH_MGR dt(nullptr, nullptr, nullptr, slots, nullptr, false, false, false);
    EXPECT_FALSE(dt.is_dont_touch_sdc_constraints(RNL_NODE_P(static_cast<const RTM_NODE*>(node)), &view));
    EXPECT_TRUE(dt.sta_is_ok_to_modify(RNL_NODE_P(static_cast<const RTM_NODE*>(node))));
    // The flags go on the retiming node while its host node stays as it was. With comparison off,
    // the retiming node's flags alone decide both answers.
    node->add_flags(RTM_NODE::FLAG_HAS_CONSTRAINTS | RTM_NODE::FLAG_NOT_OK_TO_MODIFY);
    EXPECT_TRUE(dt.is_dont_touch_sdc_constraints(RNL_NODE_P(static_cast<const RTM_NODE*>(node)), &view));
    EXPECT_FALSE(dt.sta_is_ok_to_modify(RNL_NODE_P(static_cast<const RTM_NODE*>(node))));

    // With comparison on, the same queries also consult the host side, which has neither
    // restriction, so the difference made above turns into an internal error.
    SCOPED_OPTION<decltype(CFG::RTM_NETLIST_TEST_COMPARE)> compare(CFG::RTM_NETLIST_TEST_COMPARE, true);
    EXPECT_EQ(internal_error_text([&] { dt.is_dont_touch_sdc_constraints(node, &rtm); }),
              "has_constraints_modify mismatch");
    EXPECT_EQ(internal_error_text([&] { dt.sta_is_ok_to_modify(static_cast<const RTM_NODE*>(node)); }),
              "sta_is_ok_to_modify mismatch");
    // A looping host node tolerates the difference.
    c.b.reg->add_flags(TDB_NODE_FLAG_SCC);
    // Both answers still follow the retiming node's flags; the loop flag on the host node
    // suppresses the error, not the result.
    EXPECT_TRUE(dt.is_dont_touch_sdc_constraints(node, &rtm));
    EXPECT_FALSE(dt.sta_is_ok_to_modify(static_cast<const RTM_NODE*>(node)));
}

}  // namespace

namespace {

// A bundled design: its global clock rides the global network, so no
// register is restricted for a locally routed clock, while a derived clock
// would be.
TEST(RtmDontTouchSlotRulesDesign, GlobalClockIsNotLocallyRouted)
{
    std::unique_ptr<DESIGN_SESSION> session = rtm_test_example_session("s27");
    int clocks = 0;
    for (CDB_ATOM_NODE* atom : session->design().atoms->nodes(CDB_TRAVERSE::FLATTEN))
        for (const auto& term : atom->iterms())
            if (term != nullptr && term->get_port_type() == DB_IPORT_CLK) {
                // Kind 2 is outside the locally routed kinds 0, 3 and 4, which is why 36 and its
                // companion 37 must not appear below.
                EXPECT_EQ(term->get_global_kind(), 2) << atom->get_string_hpath();
                ++clocks;
            }
    // Without at least one clock terminal, the loop above would have checked nothing and the test
    // would pass emptily.
    ASSERT_GT(clocks, 0);
    RTM_TEST_DESIGN_INPUTS inputs(*session);
    inputs.m_dt->determine_slot_dont_touches(nullptr);
    for (const auto& entry : inputs.m_dt->slot_dont_touches()) {
        EXPECT_FALSE(entry.second.m_types.test(36)) << entry.first;
        EXPECT_FALSE(entry.second.m_types.test(37)) << entry.first;
    }
}

}  // namespace
