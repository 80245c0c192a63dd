// Register depopulation: the port functions, the candidate rules, the
// topology and quality tests, the chain limit, the summary, forced
// depopulation and undepopulation, and the three host steps through the
// flow object.
#include <gtest/gtest.h>
#include <tcl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/a2c/a2c.h"
#include "host/cdb/cdb_atom.h"
#include "host/cfg/cfg.h"
#include "host/cga/cga.h"
#include "host/cmp/cmp.h"
#include "host/cut/cut_atom_util.h"
#include "host/design/design.h"
#include "host/design/design_session.h"
#include "host/hdb/hdb.h"
#include "host/ksym/ksym.h"
#include "host/msg/msg.h"
#include "host/rdb/rdb.h"
#include "host/rdb/rdb_titles.h"
#include "host/sta/sta.h"
#include "host/sta/tdc_accessories.h"
#include "host/ztcl/ztcl.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_dbg.h"
#include "rtm/depop/rtm_depop_util.h"
#include "rtm/depop/rtm_depopulation.h"
#include "rtm/dual_graph/rtm_dual_graph.h"
#include "rtm/flow/rtm_flow.h"
#include "tests/support/rtm_test_run_state.h"
#include "tests/support/rtm_test_support.h"

namespace {

using CFG = RTM_CFG;
using DEPOP = RTM_DEPOPULATION;

// Option key that assign() writes on a register's output name. The tests store two values under
// it: 429, which force() uses, and 428, which makes a register fail the location check.
constexpr ACF_VARIABLE_TYPE_ENUM l_drix_placement{1208};

// Gives the text that a context stores for a rule, so tests compare restriction() with an
// enumerator instead of repeating the sentence.
std::string l_text(DEPOP::RESTRICTION r) { return DEPOP::get_restriction_text(r); }

// Four registers in a row (r1 to r4) between two boundary registers: the
// stand-in's pins are unconstrained, so the registers next to them are
// restricted.
const char* const l_shift_register = R"(.model sr
.inputs a clk
.outputs y
.latch a r0 re clk 0
.latch r0 r1 re clk 0
.latch r1 r2 re clk 0
.latch r2 r3 re clk 0
.latch r3 r4 re clk 0
.latch r4 r5 re clk 0
.names r5 y
1 1
.end
)";

// q1 behind a LUT with a second load; p3 behind a LUT with no other load;
// s1 feeding a LUT shared with a register on another clock.
const char* const l_mixed = R"(.model mixed
.inputs a b c d e clk clk2
.outputs y
.latch a ia re clk 0
.latch b ib re clk 0
.latch c ic re clk 0
.latch d id re clk2 0
.latch e ie re clk 0
.names ia ib n1
11 1
.latch n1 q1 re clk 0
.latch n1 o1 re clk 0
.latch ic p1 re clk 0
.latch p1 p2 re clk 0
.names p2 ic m1
11 1
.latch m1 p3 re clk 0
.latch ie s1 re clk 0
.names s1 id w1
11 1
.names q1 o1 p3 w1 f
1111 1
.latch f out re clk 0
.names out y
1 1
.end
)";

// Keeps posting order and duplicates, so comparing with a one-element vector also proves that the
// message was posted exactly once since the records were last cleared.
std::vector<unsigned int> l_posted_ids()
{
    std::vector<unsigned int> ids;
    for (const MSG_POSTED& m : msg_posted_messages()) ids.push_back(m.id);
    return ids;
}

// Holds one design session and at most one depopulation context. A test calls open() first,
// changes atoms and options, then calls context(), because atoms(), facade() and context()
// dereference the session, and restriction() and candidate_names() dereference the context.
class RtmDepopulation : public testing::Test
{
protected:
    void SetUp() override
    {
        // The process id keeps test processes that run at the same time out of each other's
        // directory.
        m_dir = testing::TempDir() + "rtm_depop_" + std::to_string(::getpid());
        std::filesystem::create_directories(m_dir);
        // Read before the change below, since afterwards the old directory is no longer known and
        // TearDown could not go back to it.
        m_old_dir = std::filesystem::current_path();
        std::filesystem::current_path(m_dir);
        CFG::RTM_WRITE_LOG_FILE.m_value = true;
        msg_set_debug_channel("rtm", 2);
        // Tcl wants this call before the first interpreter is created, because it also sets up the
        // library's encodings.
        Tcl_FindExecutable(nullptr);
        m_interp = Tcl_CreateInterp();
        ztcl_set_interpreter(m_interp);
        // The taint manager is shared by the whole process. Atom ids left in it by an earlier test
        // would break the exact comparisons of modified ids.
        tdc_get_atom_netlist_taint_manager()->clear();
    }
    void TearDown() override
    {
        // The context was built from pointers into the session, so it goes first and the session
        // follows further down.
        m_depop.reset();
        // Detached before the interpreter is deleted, so the Tcl layer is not left with a pointer
        // to a dead interpreter.
        ztcl_set_interpreter(nullptr);
        Tcl_DeleteInterp(m_interp);
        msg_set_debug_channel("rtm", -1);
        // Option values are process-wide. Clearing them and then refreshing brings the
        // configuration back to its defaults for the next test.
        cfg_clear_all();
        CFG::refresh_all_cfgs();
        m_session.reset();
        A2C_INTERFACE::destroy_instance();
        // The error_code overloads keep a failed directory change or removal from throwing out of
        // the teardown.
        std::error_code ec;
        // Leaves the directory before it is removed, so the process does not end up with a deleted
        // working directory.
        std::filesystem::current_path(m_old_dir, ec);
        std::filesystem::remove_all(m_dir, ec);
    }

    // Opens the design with its flip-flops off their sites, as the
    // placement stage asks for depopulation, and their power-up values
    // don't-care (the stand-in's family restricts the others).
    void open(const char* blif)
    {
        m_depop.reset();
        // Destroys the old session before the next one is built. Assignment alone would build the
        // new session while the old one still existed.
        m_session.reset();
        m_session = rtm_test_blif_session(m_dir + "/design.blif", blif);
        for (CDB_ATOM_NODE* atom : atoms()->nodes()) {
            if (!atom->is_ff()) continue;
            // An index of -1 means no site. A register with a real index, such as 7 in the
            // location test, is rejected by the full candidate check.
            atom->set_location_index(-1);
            cga_current_interface()->set_bool(atom, CGA_SETTING_POWER_UP_DONT_CARE, true);
        }
        // Drops what loading the design logged or posted, so later checks see messages of the
        // tested step alone.
        msg_clear_records();
    }
    CDB_ATOM_NETLIST* atoms() { return m_session->design().atoms.get(); }
    CMP_FACADE* facade() { return &m_session->facade(); }

    // Searches linearly by full hierarchical name. A miss records a non-fatal failure that lists
    // every name in the netlist and returns null, so the test continues with a null pointer.
    CDB_ATOM_NODE* atom(const std::string& name)
    {
        std::string names;
        for (CDB_ATOM_NODE* a : atoms()->nodes()) {
            if (a->get_string_hpath() == name) return a;
            names += " " + a->get_string_hpath();
        }
        ADD_FAILURE() << "no atom " << name << " among" << names;
        return nullptr;
    }
    // The option lives on the instance name of the register's output term, not on the atom. It
    // must be set before the candidate rules run, since they read it while collecting.
    static void assign(CDB_ATOM_NODE* ff, int value)
    {
        CDB_ATOM_OTERM* oterm = RTM_DEPOP_UTIL::get_oterm_of_register(ff);
        HDB_INSTANCE_NAME* name = const_cast<HDB_INSTANCE_NAME*>(oterm->get_instance_name());
        // A fatal assertion needs a function returning void, and it leaves this helper alone: the
        // calling test goes on.
        ASSERT_NE(name, nullptr);
        name->get_option_interface()->set_enum(l_drix_placement, static_cast<ACF_ENUM_VALUE_ENUM>(value));
    }
    // Marks the register as forced: it passes the ACF check and skips the topology and quality
    // rules, but a structural problem such as a clock enable or a self loop still rejects it.
    static void force(CDB_ATOM_NODE* ff) { assign(ff, 429); }

    // The returned reference dies with the next context() or open() call, so results of an earlier
    // context must be read before then. Passing null builds a context without a taint manager,
    // which is enough for the report and the summary.
    DEPOP& context(TDC_ATOM_NETLIST_TAINT_MANAGER* taint = tdc_get_atom_netlist_taint_manager())
    {
        // One context at a time, as the flow object builds them.
        m_depop.reset();
        // Constructing the context already does work: depending on options it runs a timing
        // analysis or the write_sdc command. Options that matter there must be set earlier.
        m_depop = std::make_unique<DEPOP>(facade(), atoms(), m_session->env().get_amm_atom_mod_utility(), taint);
        return *m_depop;
    }
    // The stored text of the atom, "" for none.
    std::string restriction(const CDB_ATOM_NODE* a) const
    {
        // Looks up without inserting. An empty result therefore means that no rule has stored a
        // text for this atom, which the tests use as the sign of an accepted register.
        const auto it = m_depop->restrictions().find(a->get_id());
        return it == m_depop->restrictions().end() ? "" : it->second;
    }
    // Keeps the order of the list, so a comparison with expected names checks order as well as
    // membership.
    std::vector<std::string> names(const std::vector<CDB_ATOM_NODE*>& list) const
    {
        std::vector<std::string> out;
        for (const CDB_ATOM_NODE* a : list) out.push_back(a->get_string_hpath());
        return out;
    }
    std::vector<std::string> candidate_names() const
    {
        std::vector<std::string> out;
        for (const CDB_ATOM_NODE* a : m_depop->candidates()) out.push_back(a->get_string_hpath());
        return out;
    }
    // Wires an extra input of the given port type to the first output of the driver, which must
    // have one. The driver gains a load as well, so this changes the fan-out seen by the topology
    // rules and not just the register's own inputs.
    CDB_ATOM_ITERM* add_input(CDB_ATOM_NODE* ff, int port_type, CDB_ATOM_NODE* driver)
    {
        CDB_ATOM_ITERM* iterm = atoms()->add_iterm(ff, port_type, 0, "extra");
        CDB_ATOM_OTERM* source = driver->oterms()[0].get();
        atoms()->connect(source, iterm);
        return iterm;
    }

    std::string m_dir;
    std::filesystem::path m_old_dir;
    Tcl_Interp* m_interp = nullptr;
    std::unique_ptr<DESIGN_SESSION> m_session;
    // Declared after the session so that, even without TearDown, reverse destruction order ends
    // the context before the data it points to.
    std::unique_ptr<DEPOP> m_depop;
};

// ---------------------------------------------------------------------------
// Register port functions
// ---------------------------------------------------------------------------

TEST(RtmDepopUtil, PortsAndDriversThroughHierarchy)
{
    // Hand-built netlist: the LUT drives the input side of a hierarchy port, and the port's output
    // side later drives the register's data input.
    CDB_ATOM_NETLIST netlist;
    CDB_ATOM_NODE* lut = netlist.create_atom(CDB_ATOM_KIND_LUT, "lut");
    CDB_ATOM_OTERM* lut_out = netlist.add_oterm(lut, DB_OPORT_COMBOUT, 0, "combout");
    CDB_ATOM_NODE* port = netlist.create_atom(CDB_ATOM_KIND_INPUT, "sub|in");
    CDB_ATOM_ITERM* port_in = netlist.add_iterm(port, DB_IPORT_PADIN, 0, "i");
    CDB_ATOM_OTERM* port_out = netlist.add_oterm(port, DB_OPORT_COMBOUT, 0, "o");
    netlist.connect(lut_out, port_in);
    // Pairs the two sides of the port. This link lets the driver lookup step from the port's
    // output back to its input and on to the LUT.
    netlist.set_hier_boundary(port_in, port_out);
    CDB_ATOM_NODE* ff = netlist.create_atom(CDB_ATOM_KIND_FF, "sub|ff");
    CDB_ATOM_ITERM* d = netlist.add_iterm(ff, DB_IPORT_D, 0, "d");
    CDB_ATOM_ITERM* clk = netlist.add_iterm(ff, DB_IPORT_CLK, 0, "clk");
    CDB_ATOM_OTERM* q = netlist.add_oterm(ff, DB_OPORT_REG_OUT, 0, "q");

    EXPECT_EQ(RTM_DEPOP_UTIL::get_din_iterm_of_register(ff), d);
    EXPECT_EQ(RTM_DEPOP_UTIL::get_iterm_clk_of_register(ff), clk);
    EXPECT_EQ(RTM_DEPOP_UTIL::get_oterm_of_register(ff), q);
    // Unconnected data input: no driver.
    EXPECT_EQ(RTM_DEPOP_UTIL::get_driver_oterm_of_register(ff), nullptr);
    // A register without a driver is a normal case that yields null, unlike a wrong atom kind,
    // which raises an internal error below.
    EXPECT_EQ(RTM_DEPOP_UTIL::get_driver_atom_of_register(ff), nullptr);

    // Across the hierarchy port: the term and atom inside, not the port.
    netlist.connect(port_out, d);
    EXPECT_EQ(RTM_DEPOP_UTIL::get_driver_oterm_of_register(ff), lut_out);
    EXPECT_EQ(RTM_DEPOP_UTIL::get_driver_atom_of_register(ff), lut);

    // The LUT passes the null half of the condition and fails the register half, while null fails
    // at once. Both report the same expression text.
    EXPECT_EQ(rtm_internal_error([&] { RTM_DEPOP_UTIL::get_oterm_of_register(lut); }), "ff_atom && ff_atom->is_ff()");
    EXPECT_EQ(rtm_internal_error([&] { RTM_DEPOP_UTIL::get_driver_atom_of_register(nullptr); }),
              "ff_atom && ff_atom->is_ff()");
}

// ---------------------------------------------------------------------------
// Candidate rules
// ---------------------------------------------------------------------------

TEST(RtmDepopulationTexts, DontTouchClassesTakeTheFirstMatch)
{
    // Builds a mask with one bit per reason, for example {1, 4} gives 2 + 16 = 18. The 64-bit one
    // is needed because reason numbers go up to 53, beyond the width of an int.
    const auto bits = [](std::initializer_list<int> types) {
        uint64_t b = 0;
        for (int t : types) b |= uint64_t{1} << t;
        return b;
    };
    // Precedence is a fixed order of classes, not the order in these lists, which a mask cannot
    // keep. Reason 40 alone gives the timing constraint text, but together with 15 the
    // synchronizer wins. An empty mask falls back to the same text as reason 53.
    const std::vector<std::pair<uint64_t, DEPOP::RESTRICTION>> cases = {
        {bits({1, 4}), DEPOP::RESTRICTION_USER_PRESERVE},
        {bits({4}), DEPOP::RESTRICTION_VIRTUAL_IO},
        {bits({41, 0}), DEPOP::RESTRICTION_ASYNCHRONOUS_SIGNAL},
        {bits({45}), DEPOP::RESTRICTION_DRIVES_IO_CLOCK_OR_MULTI_CLOCK},
        {bits({48}), DEPOP::RESTRICTION_READ_ONLY_OR_PARTITION_BOUNDARY},
        {bits({22}), DEPOP::RESTRICTION_LATCH},
        {bits({15, 40}), DEPOP::RESTRICTION_SYNCHRONIZER},
        {bits({40}), DEPOP::RESTRICTION_USER_TIMING_CONSTRAINT},
        {bits({50}), DEPOP::RESTRICTION_LOCAL_OR_INVERTED_CLOCK},
        {bits({52}), DEPOP::RESTRICTION_UNCONSTRAINED_PATH},
        {bits({53}), DEPOP::RESTRICTION_UNCLASSIFIED_TIMING},
        {0, DEPOP::RESTRICTION_UNCLASSIFIED_TIMING},
    };
    for (const auto& [reasons, text] : cases)
        EXPECT_EQ(DEPOP::get_dont_touch_restriction(reasons), text) << std::hex << reasons;
    // These sentences appear in the report, so they are pinned letter for letter.
    EXPECT_EQ(l_text(DEPOP::RESTRICTION_FANOUT_TOPOLOGY), "Due to fanout toplogy of register");
    EXPECT_EQ(l_text(DEPOP::RESTRICTION_COMPILER_OPTIMIZATIONS), "Due to compiler optimizations");
}

// r0 and r5 touch unconstrained pins and drop out, which leaves the four inner registers in
// netlist order.
TEST_F(RtmDepopulation, ShiftRegisterRegistersAreCandidatesOffTheirSites)
{
    open(l_shift_register);
    DEPOP& depop = context();
    // The don't-touch pass comes before candidate collection in every test, because collection
    // builds on the restrictions it finds.
    depop.collect_dont_touch_rules_on_atoms();
    // The first flag selects the shortened check of the report, the second turns on the ACF check.
    // In these tests the result is false just where a forced register was rejected.
    EXPECT_TRUE(depop.collect_drix_candidates(false, false));
    EXPECT_EQ(candidate_names(), (std::vector<std::string>{"r1", "r2", "r3", "r4"}));
    EXPECT_EQ(restriction(atom("r0")), l_text(DEPOP::RESTRICTION_UNCONSTRAINED_PATH));
}

// One bad forced register makes the whole step return false, yet the remaining forced registers
// are still committed.
TEST_F(RtmDepopulation, ForcedRegisterWithClockEnableFailsTheDepopulationStep)
{
    open(l_shift_register);
    CDB_ATOM_NODE* r2 = atom("r2");
    // r1 now drives both the data input and the clock enable of r2. The enable alone is enough to
    // reject r2, although it is forced.
    add_input(r2, DB_IPORT_ENA, atom("r1"));
    force(r2);
    force(atom("r3"));
    DEPOP& depop = context();
    EXPECT_FALSE(depop.depopulate_atom_netlist());
    EXPECT_EQ(restriction(r2), l_text(DEPOP::RESTRICTION_CLOCK_ENABLE));
    // One message for r2. The unforced registers are rejected too, but they post nothing.
    EXPECT_EQ(l_posted_ids(), std::vector<unsigned int>{18752});
    // The step still marks the other forced register; unforced ones fail
    // the ACF check first.
    EXPECT_TRUE(CUT_ATOM_UTIL::is_drix_marked_reg(atom("r3")));
    EXPECT_FALSE(CUT_ATOM_UTIL::is_drix_marked_reg(r2));
    EXPECT_EQ(restriction(atom("r1")), l_text(DEPOP::RESTRICTION_ACF));
    EXPECT_TRUE(debug_logged_containing("RTM DEPOPULATION: Committed 1 to DRIX locations"));
    // The host is told about r3 alone, since r2 was never marked.
    EXPECT_EQ(tdc_get_atom_netlist_taint_manager()->get_modified_atom_ids(), std::vector<int>{atom("r3")->get_id()});
}

// Secondary inputs in use: which text each gives.
TEST_F(RtmDepopulation, SecondaryInputsGiveTheirTexts)
{
    // DB_IPORT_SCLR1 shares its text with DB_IPORT_CLR, not with DB_IPORT_SCLR, so the port names
    // are no guide to the grouping.
    const std::vector<std::pair<int, DEPOP::RESTRICTION>> cases = {
        {DB_IPORT_ENA, DEPOP::RESTRICTION_CLOCK_ENABLE},
        {DB_IPORT_SCLR, DEPOP::RESTRICTION_SYNCHRONOUS_CLEAR_OR_LOAD},
        {DB_IPORT_SLOAD, DEPOP::RESTRICTION_SYNCHRONOUS_CLEAR_OR_LOAD},
        {DB_IPORT_SCLR1, DEPOP::RESTRICTION_ASYNCHRONOUS_SIGNAL},
        {DB_IPORT_CLR, DEPOP::RESTRICTION_ASYNCHRONOUS_SIGNAL},
    };
    for (const auto& [port, text] : cases) {
        // A new session for each case, otherwise the extra inputs would pile up on r3 and an
        // earlier rule could hide the one under test.
        open(l_shift_register);
        add_input(atom("r3"), port, atom("r1"));
        DEPOP& depop = context();
        depop.collect_dont_touch_rules_on_atoms();
        depop.collect_drix_candidates(false, false);
        EXPECT_EQ(restriction(atom("r3")), l_text(text)) << "port " << port;
        m_depop.reset();
    }
}

TEST_F(RtmDepopulation, LocationAndAcfChecksDependOnTheStep)
{
    open(l_shift_register);
    // r2 fails by its site, r3 by its option value. Both lead to the location text in the full
    // check.
    atom("r2")->set_location_index(7);
    assign(atom("r3"), 428);
    DEPOP& depop = context();
    depop.collect_dont_touch_rules_on_atoms();
    // The report stops after the simple-register test.
    EXPECT_TRUE(depop.collect_drix_candidates(true, false));
    // With the report flag set, neither the site of r2 nor the option on r3 counts, so all four
    // inner registers stay in.
    EXPECT_EQ(candidate_names(), (std::vector<std::string>{"r1", "r2", "r3", "r4"}));

    // Restrictions are collected per context, so each flag combination gets its own. The reference
    // above is no longer valid from here on.
    DEPOP& full = context();
    full.collect_dont_touch_rules_on_atoms();
    EXPECT_TRUE(full.collect_drix_candidates(false, false));
    EXPECT_EQ(restriction(atom("r2")), l_text(DEPOP::RESTRICTION_LOCATION));
    EXPECT_EQ(restriction(atom("r3")), l_text(DEPOP::RESTRICTION_LOCATION));

    // ACF control comes before every other check.
    DEPOP& acf = context();
    acf.collect_dont_touch_rules_on_atoms();
    EXPECT_TRUE(acf.collect_drix_candidates(false, true));
    // Nothing is forced in this design, so the ACF check empties the list. The result is still
    // true because no forced register failed.
    EXPECT_TRUE(acf.candidates().empty());
    // r2 also sits on a site, so getting the ACF text instead of the location text shows which
    // check ran first.
    EXPECT_EQ(restriction(atom("r2")), l_text(DEPOP::RESTRICTION_ACF));
}

TEST_F(RtmDepopulation, TopologyRules)
{
    open(l_mixed);
    DEPOP& depop = context();
    depop.collect_dont_touch_rules_on_atoms();
    depop.collect_drix_candidates(false, false);
    // n1 drives q1 and the output: a LUT with another load.
    EXPECT_EQ(restriction(atom("q1")), l_text(DEPOP::RESTRICTION_FANOUT_TOPOLOGY));
    // m1 drives only p3.
    EXPECT_EQ(restriction(atom("p3")), l_text(DEPOP::RESTRICTION_BLE_DEDICATED_CONNECTION));
    // s1 feeds a LUT with a register of another clock.
    EXPECT_EQ(restriction(atom("s1")), l_text(DEPOP::RESTRICTION_MULTI_CLOCK_LUT));

    // Same netlist with one option changed: the second load on q1's driver no longer matters and
    // q1 ends without any text.
    cfg_set_value("RTM_DEPOPULATE_MULTI_FANOUT", "on");
    CFG::refresh_all_cfgs();
    DEPOP& multi = context();
    multi.collect_dont_touch_rules_on_atoms();
    multi.collect_drix_candidates(false, false);
    EXPECT_EQ(restriction(atom("q1")), "");
}

TEST_F(RtmDepopulation, SelfLoopRejectsEvenForcedRegisters)
{
    open(R"(.model loop
.inputs clk
.outputs y
.latch b a re clk 0
.latch a b re clk 0
.names a y
1 1
.end
)");
    // Forcing a turns its rejection into a failed step. b is not forced, but it is part of the
    // same two-register loop and gets the same text.
    force(atom("a"));
    DEPOP& depop = context();
    depop.collect_dont_touch_rules_on_atoms();
    EXPECT_FALSE(depop.collect_drix_candidates(false, false));
    EXPECT_EQ(restriction(atom("a")), l_text(DEPOP::RESTRICTION_SELF_LOOP));
    EXPECT_EQ(restriction(atom("b")), l_text(DEPOP::RESTRICTION_SELF_LOOP));
}

TEST_F(RtmDepopulation, KAwareAndRegionRules)
{
    open(l_shift_register);
    // Gives r3 two connections to r4, one to the data input and one to the clock enable. This
    // rejects both ends, each for its own reason.
    add_input(atom("r4"), DB_IPORT_ENA, atom("r3"));
    cfg_set_value("RTM_DEPOPULATE_K_AWARE_IS_AVAILABLE", "off");
    cfg_set_value("RTM_DEPOPULATE_MIX_FLOATING_REGIONS", "off");
    CFG::refresh_all_cfgs();
    // Puts r2 alone in a region, so both r1 to r2 and r2 to r3 cross its border. The rule rejects
    // the driving register of each crossing.
    atom("r2")->set_param("floating_region", "3");
    DEPOP& depop = context();
    depop.collect_dont_touch_rules_on_atoms();
    depop.collect_drix_candidates(false, false);
    // r3 drives r4's clock enable besides its data input.
    EXPECT_EQ(restriction(atom("r3")), l_text(DEPOP::RESTRICTION_NON_DATA_INPUT_OF_LAB_FF));
    EXPECT_EQ(restriction(atom("r4")), l_text(DEPOP::RESTRICTION_CLOCK_ENABLE));
    // r1 outside any region feeds r2 in region 3; r2 feeds r3 outside.
    EXPECT_EQ(restriction(atom("r1")), l_text(DEPOP::RESTRICTION_FLOATING_REGION));
    EXPECT_EQ(restriction(atom("r2")), l_text(DEPOP::RESTRICTION_FLOATING_REGION));
}

TEST_F(RtmDepopulation, QualityTestCutoffAndUnplacedAtoms)
{
    open(l_shift_register);
    cfg_set_value("RTM_DEPOPULATION_USE_QOR_METRICS", "on");
    cfg_set_value("RTM_DEPOPULATION_QOR_APL_DISTANCE_CUTOFF", "10");
    CFG::refresh_all_cfgs();
    // Taken before the context is built, because the constructor itself runs the single timing
    // analysis that the quality test needs.
    const int before = tdc_get_accessories()->get_num_timing_analyses();
    DEPOP& depop = context();
    EXPECT_EQ(tdc_get_accessories()->get_num_timing_analyses(), before + 1);
    CDB_ATOM_NODE* r1 = atom("r1");
    CDB_ATOM_NODE* r2 = atom("r2");
    // r1 drives r2, so with r1 at the origin the coordinates of r2 are directly the distance
    // between them.
    r1->set_analytic_xy(0.0f, 0.0f);
    // Distance is the sum of both axes: 4 + 6 = 10 is not beyond the cutoff of 10 and fails, 4 +
    // 6.5 = 10.5 passes. A straight-line distance would be about 7.6 for the second case and fail.
    // A negative coordinate counts as no position, and such a register passes.
    const std::vector<std::pair<std::pair<float, float>, bool>> cases = {
        {{4.0f, 6.0f}, false},   // exactly at the cutoff
        {{4.0f, 6.5f}, true},    // beyond it
        {{-1.0f, 0.0f}, true},   // no position
    };
    for (const auto& [xy, ok] : cases) {
        r2->set_analytic_xy(xy.first, xy.second);
        EXPECT_EQ(depop.is_ff_ok_to_depop_for_qor(r2), ok) << xy.first << "," << xy.second;
    }
    // 1 + 1 = 2 is well inside the cutoff, so the full collection now rejects r2 for quality.
    r2->set_analytic_xy(1.0f, 1.0f);
    depop.collect_dont_touch_rules_on_atoms();
    depop.collect_drix_candidates(false, false);
    EXPECT_EQ(restriction(r2), l_text(DEPOP::RESTRICTION_COMPILER_OPTIMIZATIONS));
}

TEST_F(RtmDepopulation, DontTouchTextIsReplacedByALaterCheck)
{
    open(l_shift_register);
    CDB_ATOM_NODE* r0 = atom("r0");
    // Adds a second reason to r0, which is already restricted as a boundary register.
    add_input(r0, DB_IPORT_SCLR, atom("r2"));
    DEPOP& depop = context();
    depop.collect_dont_touch_rules_on_atoms();
    // The boundary register is restricted by the don't-touch pass.
    ASSERT_TRUE(depop.dont_touch_atoms()[static_cast<unsigned int>(r0->get_id())]);
    EXPECT_EQ(restriction(r0), l_text(DEPOP::RESTRICTION_UNCONSTRAINED_PATH));
    depop.collect_drix_candidates(false, false);
    // An atom keeps one text. The later check overwrites the earlier one, so the summary counts r0
    // once, under the clear, and not under both reasons.
    EXPECT_EQ(restriction(r0), l_text(DEPOP::RESTRICTION_SYNCHRONOUS_CLEAR_OR_LOAD));
    depop.create_summary_of_depopulation_restrictions(nullptr);
    EXPECT_TRUE(debug_logged_containing("RTM DEPOPULATION:\tCount: 1\tRestriction: " +
                                        l_text(DEPOP::RESTRICTION_SYNCHRONOUS_CLEAR_OR_LOAD)));
}

TEST_F(RtmDepopulation, ForcedRegistersSkipTopologyAndQuality)
{
    open(l_mixed);
    cfg_set_value("RTM_DEPOPULATION_USE_QOR_METRICS", "on");
    CFG::refresh_all_cfgs();
    // Without forcing, the topology test above rejects each of these three for a different reason.
    for (const char* name : {"q1", "p3", "s1"}) force(atom(name));
    // Driver and register at one spot: the quality test fails them.
    for (const char* name : {"q1", "p3", "s1", "n1", "m1", "ie"}) atom(name)->set_analytic_xy(1.0f, 1.0f);
    DEPOP& depop = context();
    depop.collect_dont_touch_rules_on_atoms();
    // The ACF check is on, so unforced registers drop out and the list holds exactly the forced
    // ones.
    EXPECT_TRUE(depop.collect_drix_candidates(false, true));
    EXPECT_EQ(candidate_names(), (std::vector<std::string>{"q1", "p3", "s1"}));
    EXPECT_TRUE(debug_logged_containing("RTM_DEPOPULATION: 3 FFs in candidate list are forced"));
    // Called directly, the quality test still fails q1. The exemption for forced registers
    // therefore lies in the collection step, not in this method.
    EXPECT_FALSE(depop.is_ff_ok_to_depop_for_qor(atom("q1")));
}

TEST_F(RtmDepopulation, LutToRegisterSameClockRule)
{
    open(l_mixed);
    // The first option asks that a register drive a LUT, the second that this LUT feed a register
    // on the same clock. p2 meets both through m1 and p3.
    cfg_set_value("RTM_DEPOPULATE_LUT_DRIVER_ONLY", "on");
    cfg_set_value("RTM_DEPOPULATE_BLE_FF_LUT_FF_SAME_CLOCK_DRIVER_ONLY", "on");
    cfg_set_value("RTM_DEPOPULATE_MULTI_FANOUT", "on");
    CFG::refresh_all_cfgs();
    DEPOP& depop = context();
    depop.collect_dont_touch_rules_on_atoms();
    depop.collect_drix_candidates(false, false);
    // p2's single load, the LUT m1, feeds p3 on its clock; s1's LUT w1
    // feeds another LUT.
    EXPECT_EQ(restriction(atom("p2")), "");
    // In the topology test s1 gets the multi-clock text. With these options on, the load rule
    // decides its text instead.
    EXPECT_EQ(restriction(atom("s1")), l_text(DEPOP::RESTRICTION_LUT_FF_LOAD_CLOCK));
    // p1 drives a register, not a LUT.
    EXPECT_EQ(restriction(atom("p1")), l_text(DEPOP::RESTRICTION_NOT_LUT_DRIVER));
}

// One option at a time: the register and the text it gets.
TEST_F(RtmDepopulation, DriverOnlyAndFixedRegionRules)
{
    // One row per option. A null region_atom means that no region is set, and ff names the
    // register whose text is checked.
    struct CASE
    {
        const char* option;
        const char* blif;
        const char* region_atom;
        const char* ff;
        DEPOP::RESTRICTION text;
    };
    const CASE cases[] = {
        // p2's single load is the LUT m1.
        {"RTM_DEPOPULATE_BLE_FF_DRIVER_ONLY", l_mixed, nullptr, "p2", DEPOP::RESTRICTION_NOT_LAB_FF_DRIVER},
        // r1 in fixed region 2 feeds r2 outside it.
        {"RTM_DEPOPULATE_MIX_FIXED_REGIONS", l_shift_register, "r1", "r1", DEPOP::RESTRICTION_FIXED_REGION},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.option);
        open(c.blif);
        // Removes the option of the previous case, which would otherwise still apply and could
        // reject the register first.
        cfg_clear_all();
        // The two options have opposite senses: the driver rule restricts when on, while mixing
        // regions is a permission, so its rule applies when off.
        cfg_set_value(c.option, std::string(c.option) == "RTM_DEPOPULATE_MIX_FIXED_REGIONS" ? "off" : "on");
        // Keeps the shared-driver rule out of the way, so the text comes from the option under
        // test.
        cfg_set_value("RTM_DEPOPULATE_MULTI_FANOUT", "on");
        CFG::refresh_all_cfgs();
        if (c.region_atom != nullptr) atom(c.region_atom)->set_param("fixed_region", "2");
        DEPOP& depop = context();
        depop.collect_dont_touch_rules_on_atoms();
        depop.collect_drix_candidates(false, false);
        EXPECT_EQ(restriction(atom(c.ff)), l_text(c.text));
    }
}

// The limit is read once per process: ctest runs each test on its own.
TEST_F(RtmDepopulation, HighFanoutFilter)
{
    // Set before the design is opened, since the limit is read once and later changes would have
    // no effect in this process.
    cfg_set_value("depop_high_fanout_signals_only", "on");
    cfg_set_value("depop_high_fanout_limit", "2");
    cfg_set_value("RTM_DEPOPULATE_MULTI_FANOUT", "on");
    open(R"(.model fan
.inputs a clk
.outputs y
.latch a r0 re clk 0
.latch r0 r1 re clk 0
.latch r1 r2 re clk 0
.latch r1 r3 re clk 0
.latch r2 r4 re clk 0
.latch r3 r5 re clk 0
.names r4 r5 y
11 1
.end
)");
    CFG::refresh_all_cfgs();
    DEPOP& depop = context();
    depop.collect_dont_touch_rules_on_atoms();
    depop.collect_drix_candidates(false, false);
    EXPECT_EQ(restriction(atom("r1")), "");  // two fanouts: at the limit
    // r2 has a single load, below the limit of 2, and ends with the unclassified text.
    EXPECT_EQ(restriction(atom("r2")), l_text(DEPOP::RESTRICTION_UNCLASSIFIED_TIMING));
}

// ---------------------------------------------------------------------------
// Heap, chain rule and downstream count
// ---------------------------------------------------------------------------

TEST_F(RtmDepopulation, ChainLimitOnAShiftRegister)
{
    // Registers are tried from the top of the chain down. With limit 1, r1 is taken, r2 would make
    // a chain of 2 and is refused, r3 then starts a new chain because r2 is not marked, and r4 is
    // refused again. With limit 2 the refusal falls on r3, so r4 starts the new chain.
    const std::vector<std::pair<int, std::vector<std::string>>> cases = {
        {1, {"r1", "r3"}},
        {2, {"r1", "r2", "r4"}},
        {4, {"r1", "r2", "r3", "r4"}},
    };
    for (const auto& [limit, expected] : cases) {
        open(l_shift_register);
        cfg_set_value("RTM_DEPOPULATE_MAX_CHAIN_LENGTH", std::to_string(limit));
        CFG::refresh_all_cfgs();
        // Belongs to the session's facade, so it must be set again after each open(). Without it
        // create_candidate_list() raises an internal error.
        facade()->get_drix_settings().m_rfpar = true;
        std::vector<CDB_ATOM_NODE*> list;
        DEPOP& depop = context();
        EXPECT_TRUE(depop.create_candidate_list(&list));
        EXPECT_EQ(names(list), expected) << "limit " << limit;
        // Nothing stays marked and the host was not told.
        for (CDB_ATOM_NODE* a : atoms()->nodes()) {
            if (a->is_ff()) {
                // Measuring chains relies on marks on the accepted registers. They must be gone
                // afterwards, because this step proposes a list and does not commit it.
                EXPECT_FALSE(CUT_ATOM_UTIL::is_drix_marked_reg(a));
            }
        }
        EXPECT_TRUE(tdc_get_atom_netlist_taint_manager()->get_modified_atom_ids().empty());
        EXPECT_TRUE(debug_logged_containing("RTM DEPOPULATION: Collected 0 DRIX candidates"));
        m_depop.reset();
    }
}

TEST_F(RtmDepopulation, HeapDepthsOnChainsAndLoopsOfCandidates)
{
    // The three steps must run in this order, as the queue is filled from the collected
    // candidates. The result is keyed by name, so the heap's internal order does not matter.
    const auto depths = [this](DEPOP& depop) {
        depop.collect_dont_touch_rules_on_atoms();
        depop.collect_drix_candidates(false, false);
        depop.create_priority_queue_from_candidates();
        std::map<std::string, int> out;
        for (const DEPOP::PRIORITY_ENTRY& e : depop.priority_queue()) out[e.m_atom->get_string_hpath()] = e.m_depth;
        return out;
    };
    open(l_shift_register);
    // Depth counts the candidates upstream. r0 is not a candidate, so the walk from r1 ends at
    // once with 0, and r4 has r3, r2 and r1 above it.
    EXPECT_EQ(depths(context()), (std::map<std::string, int>{{"r1", 0}, {"r2", 1}, {"r3", 2}, {"r4", 3}}));

    // Around a loop of three candidates the walk stops where it began; the
    // register below the loop counts all three.
    open(R"(.model ring
.inputs clk
.outputs y
.latch c a re clk 0
.latch a b re clk 0
.latch b c re clk 0
.latch c d re clk 0
.latch d e re clk 0
.names e y
1 1
.end
)");
    // c drives both a and d, so the shared-driver rule has to be off for the whole ring to stay in
    // the list.
    cfg_set_value("RTM_DEPOPULATE_MULTI_FANOUT", "on");
    CFG::refresh_all_cfgs();
    // From a the walk passes c and b and stops on reaching a again, giving 2. From d it passes c,
    // b and a, giving 3. e drives the output logic and is no candidate.
    EXPECT_EQ(depths(context()), (std::map<std::string, int>{{"a", 2}, {"b", 2}, {"c", 2}, {"d", 3}}));
}

TEST_F(RtmDepopulation, HeapOrderAndDownstreamCount)
{
    open(l_mixed);
    // Entries hold the atom, its depth and the forced flag. The forced one gets the largest depth
    // here to show that forcing outranks depth.
    DEPOP::PRIORITY_ENTRY forced{atom("p2"), 5, true};
    DEPOP::PRIORITY_ENTRY shallow{atom("p3"), 0, false};
    DEPOP::PRIORITY_ENTRY deep_low_id{atom("q1"), 1, false};
    DEPOP::PRIORITY_ENTRY deep_high_id{atom("s1"), 1, false};
    EXPECT_TRUE(DEPOP::is_lower_priority(shallow, forced));
    // The smaller depth goes first, so chains are filled from their upstream end, which the chain
    // limit test depends on.
    EXPECT_TRUE(DEPOP::is_lower_priority(deep_low_id, shallow));
    // Equal depth is decided by atom id, the lower id first. This makes the order repeatable. The
    // expectation compares ids because their order depends on how the netlist was built.
    EXPECT_EQ(DEPOP::is_lower_priority(deep_high_id, deep_low_id),
              static_cast<unsigned>(atom("s1")->get_id()) > static_cast<unsigned>(atom("q1")->get_id()));

    // p1 -> p2 marked: p1 counts itself and p2; p3 is behind a LUT.
    DEPOP& depop = context();
    atom("p2")->set_element_kind(CUT_REGISTER_KIND_DRIX);
    int count = 0;
    // The first two arguments are the start and the current register, equal on the first call. The
    // start counts as 1 even though it is not marked, and marked registers directly below it add
    // to that.
    depop.count_max_drix_chain_length_forward_recusive(atom("p1"), atom("p1"), count);
    EXPECT_EQ(count, 2);
    // The count is passed by reference, so it has to be reset before each walk.
    count = 0;
    depop.count_max_drix_chain_length_forward_recusive(atom("s1"), atom("s1"), count);
    // s1 feeds a LUT, which ends the chain, so just the start is counted.
    EXPECT_EQ(count, 1);
}

TEST_F(RtmDepopulation, ChainRuleExemptionsAndLoops)
{
    open(l_shift_register);
    DEPOP& depop = context();
    CDB_ATOM_NODE* r1 = atom("r1");
    CDB_ATOM_NODE* r2 = atom("r2");
    // With r1 marked, r2 would form a chain of two, which the default limit refuses.
    r1->set_element_kind(CUT_REGISTER_KIND_DRIX);
    EXPECT_FALSE(depop.is_accepted_by_chain_rule(r2, false));
    // The second argument exempts a forced register from the limit.
    EXPECT_TRUE(depop.is_accepted_by_chain_rule(r2, true));

    // With this option a marked driver does not block r2 if it is placed far enough away. The same
    // context picks up the change after the refresh.
    cfg_set_value("RTM_DEPOPULATION_AGGRESSIVE_DEPOP_VIA_APL_DISTANCES", "on");
    CFG::refresh_all_cfgs();
    // r2 stands at (20, 0). A distance of exactly 20 is accepted and 19.99 is not. At (-20, 0) the
    // driver would be 40 away by arithmetic, but a negative coordinate means no position, so the
    // exemption does not apply.
    const std::vector<std::pair<std::pair<float, float>, bool>> cases = {
        {{0.0f, 0.0f}, true},     // 20.0 away
        {{0.01f, 0.0f}, false},   // 19.99 away
        {{-20.0f, 0.0f}, false},  // no position
    };
    r2->set_analytic_xy(20.0f, 0.0f);
    for (const auto& [xy, accepted] : cases) {
        r1->set_analytic_xy(xy.first, xy.second);
        EXPECT_EQ(depop.is_accepted_by_chain_rule(r2, false), accepted) << xy.first;
    }
}

TEST_F(RtmDepopulation, MarkedLoopsInTheUpstreamWalk)
{
    open(R"(.model ring
.inputs clk
.outputs y
.latch c a re clk 0
.latch a b re clk 0
.latch b c re clk 0
.latch c d re clk 0
.names d y
1 1
.end
)");
    // Far above the ring's length, so a refusal of a must come from the loop and not from the
    // limit.
    cfg_set_value("RTM_DEPOPULATE_MAX_CHAIN_LENGTH", "10");
    CFG::refresh_all_cfgs();
    DEPOP& depop = context();
    for (const char* name : {"a", "b", "c"}) atom(name)->set_element_kind(CUT_REGISTER_KIND_DRIX);
    // a's drivers come back to a.
    EXPECT_FALSE(depop.is_accepted_by_chain_rule(atom("a"), false));
    // d sits below the loop: the walk ends there (3 up, d itself down).
    EXPECT_TRUE(depop.is_accepted_by_chain_rule(atom("d"), false));
    cfg_set_value("RTM_DEPOPULATE_MAX_CHAIN_LENGTH", "3");
    CFG::refresh_all_cfgs();
    // The length is 3 marked registers above plus d itself, so 4: within 10, but above 3. The
    // limit is read at each call, since the context is the same one.
    EXPECT_FALSE(depop.is_accepted_by_chain_rule(atom("d"), false));
}

TEST_F(RtmDepopulation, DownstreamCountTakesTheLongestBranchAndStopsAtLoops)
{
    open(R"(.model tree
.inputs a clk
.outputs y z
.latch a r0 re clk 0
.latch r0 b1 re clk 0
.latch r0 c1 re clk 0
.latch c1 c2 re clk 0
.latch c2 r0x re clk 0
.names b1 y
1 1
.names r0x z
1 1
.end
)");
    DEPOP& depop = context();
    // r0x stays unmarked, so it ends the longer branch and is not counted.
    for (const char* name : {"b1", "c1", "c2"}) atom(name)->set_element_kind(CUT_REGISTER_KIND_DRIX);
    int count = 0;
    // The branch through b1 gives 2, the one through c1 and c2 gives 3. Branches are not added
    // together, which would give 4.
    depop.count_max_drix_chain_length_forward_recusive(atom("r0"), atom("r0"), count);
    EXPECT_EQ(count, 3);  // r0, c1, c2
}

// ---------------------------------------------------------------------------
// Summary
// ---------------------------------------------------------------------------

TEST_F(RtmDepopulation, RestrictionReportTable)
{
    open(l_mixed);
    // A site does not count as a restriction in the report, because that check is skipped there.
    atom("p2")->set_location_index(3);
    RDB_TABLE_OBJECT table("restrictions");
    DEPOP& depop = context(nullptr);
    EXPECT_TRUE(depop.generate_tesso_reg_restriction_report(&table));
    ASSERT_GE(table.get_row_count(), 4u);
    // Row 0 is the header, row 1 the total, rows 2 and 3 the registers that can and cannot move.
    // From row 4 on there is one row per restriction text.
    EXPECT_EQ(table.get_cell_text(0, 0), RDB_TESSO_REGISTER_DESCRIPTION);
    EXPECT_EQ(table.get_cell_text(1, 0), "Total user registers");
    int num_ffs = 0;
    for (const CDB_ATOM_NODE* a : atoms()->nodes()) num_ffs += a->is_ff() ? 1 : 0;
    EXPECT_EQ(table.get_cell_text(1, 1), std::to_string(num_ffs));
    const int able = std::stoi(table.get_cell_text(2, 1));
    const int lab = std::stoi(table.get_cell_text(3, 1));
    EXPECT_EQ(able + lab, num_ffs);
    EXPECT_GT(able, 0);
    int restricted = 0;
    for (size_t row = 4; row < table.get_row_count(); ++row) {
        // Searching backwards from position 0 can match at the start alone, so this is a prefix
        // test.
        EXPECT_EQ(table.get_cell_text(row, 0).rfind(std::string(RDB_TAB) + RDB_INDENT + "Due to ", 0), 0u);
        restricted += std::stoi(table.get_cell_text(row, 1));
    }
    // Holds because each restricted register carries one text. Counting a register under two
    // reasons would make the sum too large.
    EXPECT_EQ(restricted, lab);

    // A second call adds no second header.
    const size_t rows = table.get_row_count();
    DEPOP& again = context(nullptr);
    again.generate_tesso_reg_restriction_report(&table);
    // The second report adds all rows except the header: from 7 rows it would go to 7 + 6 = 13.
    EXPECT_EQ(table.get_row_count(), rows + (rows - 1));
}

TEST_F(RtmDepopulation, SummaryOfADesignWithoutRegisters)
{
    open(R"(.model comb
.inputs a b
.outputs y
.names a b y
11 1
.end
)");
    RDB_TABLE_OBJECT table("restrictions");
    context(nullptr).generate_tesso_reg_restriction_report(&table);
    // With no registers there are no restriction rows, but the header and the three totals are
    // still written.
    ASSERT_EQ(table.get_row_count(), 4u);
    EXPECT_EQ(table.get_cell_text(1, 1), "0");
    EXPECT_EQ(table.get_cell_text(2, 1), "0");
    EXPECT_EQ(table.get_cell_text(3, 1), "0");
    EXPECT_TRUE(debug_logged_containing("RTM DEPOPULATION: Collected 0 DRIX candidates (out of 0 FFs in design)"));
    // The context is still held by the fixture after the call above, so its graph can be checked.
    EXPECT_EQ(m_depop->dual_graph()->get_num_edges(), 0u);
}

// ---------------------------------------------------------------------------
// Forced depopulation and undepopulation
// ---------------------------------------------------------------------------

TEST_F(RtmDepopulation, ForcedMarkingAndUndepopulation)
{
    // Marks atoms from a given list, without candidate rules, and then lifts the marks again.
    open(l_shift_register);
    TDC_ATOM_NETLIST_TAINT_MANAGER* taint = tdc_get_atom_netlist_taint_manager();
    CDB_ATOM_NODE* r1 = atom("r1");
    CDB_ATOM_NODE* r2 = atom("r2");
    CDB_ATOM_NODE* r3 = atom("r3");
    // The enable on r2 makes the check fail, but it does not keep r2 from being marked.
    add_input(r2, DB_IPORT_ENA, r1);
    r3->set_element_kind(CUT_REGISTER_KIND_DRIX);

    RTM_DEPOPULATION_ATOMS marker(taint);
    // An empty list is a success: it commits nothing and passes the check.
    EXPECT_TRUE(marker.depopulate_atoms({}, true));
    EXPECT_TRUE(debug_logged_in_order(
        {"RTM FORCE DEPOPULATION: Committed 0 to DRIX locations", "RTM FORCE DEPOPULATION CHECK: PASSED"}));
    // r3 is marked already: neither counted nor told.
    EXPECT_FALSE(marker.depopulate_atoms({r1, r2, r3}, true));
    EXPECT_TRUE(CUT_ATOM_UTIL::is_drix_marked_reg(r1));
    EXPECT_TRUE(CUT_ATOM_UTIL::is_drix_marked_reg(r2));
    EXPECT_EQ(l_posted_ids(), std::vector<unsigned int>{18752});
    // In the order of the list given. r3 is absent because its mark did not change.
    EXPECT_EQ(taint->get_modified_atom_ids(), (std::vector<int>{r1->get_id(), r2->get_id()}));
    EXPECT_TRUE(debug_logged_in_order(
        {"RTM FORCE DEPOPULATION: Committed 2 to DRIX locations", "RTM FORCE DEPOPULATION CHECK: FAILED"}));

    // Unforced marking posts nothing and logs no check.
    msg_clear_records();
    add_input(atom("r4"), DB_IPORT_ENA, r1);
    // The flag controls messages and logging alone. The result still reports the clock enable, and
    // r4 is marked all the same.
    EXPECT_FALSE(marker.depopulate_atoms({atom("r4")}, false));
    EXPECT_TRUE(l_posted_ids().empty());
    EXPECT_FALSE(debug_logged_containing("RTM FORCE DEPOPULATION"));

    // A locked register keeps its mark during undepopulation. The other value, set on r2 below,
    // gives no such protection.
    A2C_INTERFACE::get_or_create_instance()->set_atom_metadata(r1, KSYM::use(4, "RETIMER_NO_TOUCH"),
                                                               KSYM::use(4, "LOCKED"));
    A2C_INTERFACE::get_or_create_instance()->set_atom_metadata(r2, KSYM::use(4, "RETIMER_NO_TOUCH"),
                                                               KSYM::use(4, "IGNORE_EXCEPTIONS"));
    // Removes the ids recorded while marking, so the count below covers the undepopulation alone.
    taint->clear();
    RTM_UNDEPOP(atoms(), facade(), taint).undepopulate_atom_netlist();
    EXPECT_TRUE(CUT_ATOM_UTIL::is_drix_marked_reg(r1));
    for (CDB_ATOM_NODE* a : {r2, r3, atom("r4")}) {
        EXPECT_FALSE(CUT_ATOM_UTIL::is_drix_marked_reg(a));
    }
    // r2, r3 and r4. The locked r1 was not changed, so the host is not told about it.
    EXPECT_EQ(taint->get_modified_atom_ids().size(), 3u);
    EXPECT_TRUE(debug_logged_containing("RTM UNDEPOP: Undepop'ed 3 from DRIX locations"));

    RTM_DEPOPULATION_ATOMS no_taint(nullptr);
    // A null manager is accepted by the constructor and raises the error at the first call, here
    // even though r1 is already marked.
    EXPECT_EQ(rtm_internal_error([&] { no_taint.depopulate_atoms({r1}, true); }), "m_tdc_taint_mgr");
}

// ---------------------------------------------------------------------------
// Construction and the host steps
// ---------------------------------------------------------------------------

TEST_F(RtmDepopulation, WriteSdcRunsBeforeTheSettingsAreReloaded)
{
    // Replaces the write_sdc command with Tcl procedures, so the call and its arguments can be
    // seen without the real command.
    open(l_shift_register);
    // The command records the option value it runs under.
    Tcl_Eval(m_interp, "proc write_sdc {args} { set ::sdc_args $args }");
    cfg_set_value("RTM_DEPOPULATE_WRITE_SDC", "on");
    CFG::refresh_all_cfgs();
    // No further call is needed, as the command runs inside the constructor.
    context(nullptr);
    EXPECT_STREQ(Tcl_GetVar(m_interp, "sdc_args", TCL_GLOBAL_ONLY), "-expand -history rtm_depop.sdc.out");

    Tcl_Eval(m_interp, "proc write_sdc {args} { error failed }");
    m_depop.reset();
    // A Tcl error is not swallowed: construction stops with an internal error and the fixture
    // holds no context.
    EXPECT_EQ(rtm_internal_error([&] { context(nullptr); }), "tcl_result == TCL_OK");
}

TEST_F(RtmDepopulation, CandidateListStepFlags)
{
    open(l_shift_register);
    // The mode is not enabled yet either, so getting this text shows that the list pointer is
    // checked first.
    EXPECT_EQ(rtm_internal_error([&] { context().create_candidate_list(nullptr); }),
              "candidate_depop_ff != nullptr");
    std::vector<CDB_ATOM_NODE*> list;
    EXPECT_EQ(rtm_internal_error([&] { context().create_candidate_list(&list); }), "m_depop_mode != false");

    facade()->get_drix_settings().m_rfpar = true;
    // Lifts the chain limit, so neighbouring registers all stay in the list.
    cfg_set_value("rfpar_permit_long_chains", "on");
    list.push_back(nullptr);  // cleared in this path
    EXPECT_TRUE(context().create_candidate_list(&list));
    EXPECT_EQ(names(list), (std::vector<std::string>{"r1", "r2", "r3", "r4"}));
    for (CDB_ATOM_NODE* a : list) {
        EXPECT_FALSE(CUT_ATOM_UTIL::is_drix_marked_reg(a));
    }

    // Without the filter a located register is still a candidate.
    cfg_set_value("rfpar_permit_long_chains", "off");
    cfg_set_value("rfpar_apply_ff_filter", "off");
    atom("r2")->set_location_index(5);
    // Emptied by the test, so the size below counts new entries alone.
    list.clear();
    EXPECT_TRUE(context().create_candidate_list(&list));
    // The default limit would refuse r2 after r1, so four entries show that with the filter off
    // neither the site nor the chain rule drops a register.
    EXPECT_EQ(list.size(), 4u);
}

// Adds the flow object, which runs the same steps as a host would and returns 1 or 0 instead of
// true or false.
class RtmDepopulationFlow : public RtmDepopulation
{
protected:
    RTM_FLOW& flow()
    {
        // Created on first use, because the session it needs exists only after open().
        if (m_flow == nullptr) m_flow = std::make_unique<RTM_FLOW>(m_interp, &m_session->env());
        return *m_flow;
    }
    void TearDown() override
    {
        // The flow holds pointers to the interpreter and the session's environment, both of which
        // the base teardown destroys.
        m_flow.reset();
        RtmDepopulation::TearDown();
    }
    std::unique_ptr<RTM_FLOW> m_flow;
};

TEST_F(RtmDepopulationFlow, HostStepsThroughTheFlowObject)
{
    open(l_shift_register);
    TDC_ATOM_NETLIST_TAINT_MANAGER* taint = tdc_get_atom_netlist_taint_manager();
    force(atom("r2"));
    // The step succeeds with r2 alone marked. The unforced registers fail the ACF check, and that
    // is no error.
    EXPECT_EQ(flow().depopulate_atom_netlist(taint), 1);
    EXPECT_EQ(RTM_DBG::s_file_name, "depop_debug.log");
    EXPECT_TRUE(CUT_ATOM_UTIL::is_drix_marked_reg(atom("r2")));
    EXPECT_FALSE(CUT_ATOM_UTIL::is_drix_marked_reg(atom("r1")));

    RDB_TABLE_OBJECT table("restrictions");
    EXPECT_EQ(flow().generate_tesso_reg_restriction_report(&table), 1);
    // r0 to r5: the total includes the two boundary registers.
    EXPECT_EQ(table.get_cell_text(1, 1), "6");

    // r4 is not forced, but this step takes its atoms from the list and applies no candidate
    // rules.
    EXPECT_EQ(flow().depopulate_atoms({atom("r4")}, taint), 1);
    EXPECT_TRUE(CUT_ATOM_UTIL::is_drix_marked_reg(atom("r4")));
    flow().undepopulate_atom_netlist(taint);
    EXPECT_FALSE(CUT_ATOM_UTIL::is_drix_marked_reg(atom("r2")));
    EXPECT_FALSE(CUT_ATOM_UTIL::is_drix_marked_reg(atom("r4")));

    // The JSON dump names the atom id.
    cfg_set_value("RTM_DUMP_JSON_FILES", "on");
    // The dump is limited to one atom, whose id also becomes part of the file name. The file lands
    // in the test's own directory and goes away with it.
    cfg_set_value("RTM_DUMP_JSON_BY_ATOM_ID", std::to_string(atom("r2")->get_id()));
    EXPECT_EQ(flow().depopulate_atom_netlist(taint), 1);
    EXPECT_TRUE(std::filesystem::exists("rtm_depop_json_dump_atom_" + std::to_string(atom("r2")->get_id()) + ".json"));
}

TEST_F(RtmDepopulationFlow, NoTimingNetlistIsOnlyAWarning)
{
    open(l_shift_register);
    // Built while the timing netlist is still attached, so the test covers the steps and not the
    // construction.
    RTM_FLOW& engine = flow();
    STA_DB_MGR* db = sta_get_db_mgr();
    // Both pointers are kept, so the database can be put back as it was at the end.
    TDB_NETLIST* netlist = db->get_tdb_netlist();
    STA_TIMER_ENGINE* timer = db->get_timer_engine();
    db->set_current(nullptr, nullptr);
    RTM_UTILITY::ATOM_LIST list;
    EXPECT_EQ(engine.depopulate_atom_netlist(tdc_get_atom_netlist_taint_manager()), 1);
    // Succeeds with a null first argument and no timing data, since the step ends with the
    // warning.
    EXPECT_EQ(engine.create_candidate_list(nullptr, list), 1);
    EXPECT_TRUE(
        debug_logged_containing("Critical Warning:  Depopulation is not supported if timing driven compile is off!"));
    // The report step has no such check.
    RDB_TABLE_OBJECT table("restrictions");
    // Fails with 0 instead of warning, and the row count below shows that it wrote nothing to the
    // table.
    EXPECT_EQ(engine.generate_tesso_reg_restriction_report(&table), 0);
    // Restored before teardown, so the session is taken down with the same netlist and timer it
    // was set up with.
    db->set_current(netlist, timer);
    EXPECT_EQ(table.get_row_count(), 0u);
}

}  // namespace
