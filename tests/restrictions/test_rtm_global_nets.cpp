// Global nets: the driver set (direct drivers of global input terms, and
// with "rtm_expand_global_nets_to_keepers" the combinational cone through
// them), the queries and the don't-touch rule.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "host/cdb/cdb_atom.h"
#include "host/cfg/cfg.h"
#include "host/khd/khd.h"
#include "host/tdb/tdb_netlist.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/restrictions/rtm_dont_touch.h"
#include "rtm/restrictions/rtm_global_nets.h"
#include "tests/support/rtm_test_graphs.h"
#include "tests/support/rtm_test_support.h"

namespace {

// The helper reads this key when it fills its driver set, so a test must set it before it
// constructs or refills the helper.
constexpr char EXPAND_KEY[] = "rtm_expand_global_nets_to_keepers";

// Registers r1, r2 feed the LUT m (two inputs); m drives the LUT n, whose
// input is on a global signal; n feeds register r3, and register r4 drives
// the global clock of r3.
class RtmGlobalNets : public ::testing::Test, protected RTM_TEST_HOST_NETLIST
{
protected:
    // No term is global yet. Each test sets the kinds it needs and then constructs the helper,
    // because the driver set is collected at that moment and later changes to the terms need a
    // refill. The key is unset here too, in case an earlier test left it on.
    RtmGlobalNets()
    {
        m_r1 = ff("r1");
        m_r2 = ff("r2");
        m_r3 = ff("r3");
        m_r4 = ff("r4");
        m_m = lut("m");
        m_n = lut("n");
        // The LUT comes with a data input at index 0; this adds the second at index 1, so that m
        // has two registers in its fan-in cone.
        m_m_in1 = m_atoms.add_iterm(m_m.atom, DB_IPORT_DATAIN, 1, "in1");
        m_atoms.connect(q(m_r1), m_m.atom->get_input_term_by_type(DB_IPORT_DATAIN, 0));
        m_atoms.connect(q(m_r2), m_m_in1);
        m_atoms.connect(out(m_m), in(m_n));
        m_atoms.connect(out(m_n), m_r3.atom->get_input_term_by_type(DB_IPORT_D));
        m_atoms.connect(q(m_r4), clk(m_r3));
        cfg_unset_value(EXPAND_KEY);
        msg_clear_records();
    }
    ~RtmGlobalNets() override { cfg_unset_value(EXPAND_KEY); }

    static CDB_ATOM_OTERM* q(const FF& f) { return f.atom->get_output_term_by_type(DB_OPORT_REG_OUT); }
    static CDB_ATOM_ITERM* clk(const FF& f) { return f.atom->get_input_term_by_type(DB_IPORT_CLK); }
    static CDB_ATOM_OTERM* out(const LUT& l) { return l.atom->get_output_term_by_type(DB_OPORT_COMBOUT); }
    static CDB_ATOM_ITERM* in(const LUT& l) { return l.atom->get_input_term_by_type(DB_IPORT_DATAIN, 0); }
    // Copies into an ordered set, so the comparisons do not depend on the container or the order
    // the helper uses.
    static std::set<const CDB_ATOM_OTERM*> members(const RTM_DT_GLOBAL_NET_HELPER& h)
    {
        const auto& set = h.get_global_net_drivers();
        return std::set<const CDB_ATOM_OTERM*>(set.begin(), set.end());
    }

    FF m_r1, m_r2, m_r3, m_r4;
    LUT m_m, m_n;
    CDB_ATOM_ITERM* m_m_in1 = nullptr;
};

TEST_F(RtmGlobalNets, NoGlobalTermsNoDrivers)
{
    RTM_DT_GLOBAL_NET_HELPER helper(&m_atoms);
    EXPECT_TRUE(helper.get_global_net_drivers().empty());
    EXPECT_TRUE(rtm_logged("Found 0 nets driving 0 global iterms"));
    // One record is passed through both calls, so a reason set by either would be seen in the
    // check after them.
    RTM_DONT_TOUCH dt;
    helper.determine_dont_touch_global_nets(RNL_NODE_P(m_m.out), dt, &m_view);
    helper.determine_dont_touch_global_nets(RNL_NODE_P(m_n.in), dt, &m_view);
    EXPECT_TRUE(dt.m_types.none());
}

TEST_F(RtmGlobalNets, GlobalKindsAndSharedDrivers)
{
    // Kinds 0, 1, 3 and 4 are ordinary routing.
    for (const int kind : {0, 1, 3, 4}) EXPECT_FALSE(RTM_DT_GLOBAL_NET_HELPER::is_global_kind(kind)) << kind;
    for (const int kind : {2, 5, 31}) EXPECT_TRUE(RTM_DT_GLOBAL_NET_HELPER::is_global_kind(kind)) << kind;
    // Two inputs of m driven by r1: two global terms, one net.
    CDB_ATOM_ITERM* in2 = m_atoms.add_iterm(m_m.atom, DB_IPORT_DATAIN, 2, "in2");
    m_atoms.connect(q(m_r1), in2);
    in(m_m)->set_global_kind(2);
    // A different global kind from its neighbour, yet both terms count. They share the driver r1,
    // hence two terms but one net in the log.
    in2->set_global_kind(7);
    m_n.atom->get_input_term_by_type(DB_IPORT_DATAIN)->set_global_kind(3);  // not global
    RTM_DT_GLOBAL_NET_HELPER helper(&m_atoms);
    EXPECT_EQ(members(helper), (std::set<const CDB_ATOM_OTERM*>{q(m_r1)}));
    EXPECT_TRUE(rtm_logged("Found 1 nets driving 2 global iterms"));
    EXPECT_TRUE(helper.oterm_is_global_net_driver(q(m_r1)));
    EXPECT_TRUE(helper.iterm_is_global_net_sink(in2));
    EXPECT_FALSE(helper.iterm_is_global_net_sink(m_m_in1));  // driven by r2
    EXPECT_FALSE(helper.iterm_is_global_net_sink(in(m_n)));
}

TEST_F(RtmGlobalNets, ClockTermIsNoSinkButItsDriverIsADriver)
{
    clk(m_r3)->set_global_kind(2);
    RTM_DT_GLOBAL_NET_HELPER helper(&m_atoms);
    // The clock input has a global kind and its driver is in the set, and still it is not reported
    // as a sink, so the rule below leaves the record of r3's clock node empty.
    EXPECT_FALSE(helper.iterm_is_global_net_sink(clk(m_r3)));
    EXPECT_TRUE(helper.oterm_is_global_net_driver(q(m_r4)));

    // The message checked at the end of the test depends on the verbose option, which is restored
    // when the scope closes.
    SCOPED_OPTION<RTM_CFG_BOOL_DFLT, bool> verbose(RTM_CFG::RTM_DONT_TOUCH_VERBOSE, true);
    RTM_DONT_TOUCH sink;
    helper.determine_dont_touch_global_nets(RNL_NODE_P(m_r3.clk), sink, &m_view);
    EXPECT_TRUE(sink.m_types.none());
    RTM_DONT_TOUCH driver;
    helper.determine_dont_touch_global_nets(RNL_NODE_P(m_r4.q), driver, &m_view);
    EXPECT_EQ(driver.m_types.to_ullong(), 1ull << 49);
    std::string name;
    m_r4.q->get_string_name(name, 0);
    EXPECT_TRUE(rtm_logged("tdb_node " + std::to_string(m_r4.q->get_id()) + " (" + name +
                           ") is part of a global net... don't touch"));
}

TEST_F(RtmGlobalNets, RuleMarksSinksAndDriversUnlessSwitchedOff)
{
    // One global input on n is enough to mark both ends of the net: the output of m gets reason 49
    // as driver, the input of n gets 50 as sink.
    in(m_n)->set_global_kind(2);
    RTM_DT_GLOBAL_NET_HELPER helper(&m_atoms);
    RTM_DONT_TOUCH driver, sink;
    helper.determine_dont_touch_global_nets(RNL_NODE_P(m_m.out), driver, &m_view);
    helper.determine_dont_touch_global_nets(RNL_NODE_P(m_n.in), sink, &m_view);
    EXPECT_EQ(driver.m_types.to_ullong(), 1ull << 49);
    EXPECT_EQ(sink.m_types.to_ullong(), 1ull << 50);

    // The rule looks at this option on each call, so the helper built before it changes its answer
    // without a refill.
    SCOPED_OPTION<RTM_CFG_BOOL, bool> off(RTM_CFG::RTM_IGNORE_DT_FOR_GLOBAL_NETS, true);
    RTM_DONT_TOUCH none;
    helper.determine_dont_touch_global_nets(RNL_NODE_P(m_m.out), none, &m_view);
    EXPECT_TRUE(none.m_types.none());
    EXPECT_TRUE(helper.oterm_is_global_net_driver(out(m_m)));  // the queries still answer

    // A record of slot kind refuses the node reasons.
    SCOPED_OPTION<RTM_CFG_BOOL, bool> on(RTM_CFG::RTM_IGNORE_DT_FOR_GLOBAL_NETS, false);
    RTM_DONT_TOUCH slot_record(40, 3);
    EXPECT_NE(internal_error_text(
                  [&] { helper.determine_dont_touch_global_nets(RNL_NODE_P(m_m.out), slot_record, &m_view); }),
              "");
}

TEST_F(RtmGlobalNets, ExpansionWalksTheCombinationalConeBetweenKeepers)
{
    in(m_n)->set_global_kind(2);  // driven by m, fed by r1 and r2
    cfg_set_value(EXPAND_KEY, "on");
    RTM_DT_GLOBAL_NET_HELPER helper(&m_atoms);
    // From the output of m the walk goes back to r1 and r2 and forward through n, where it ends at
    // register r3. The outputs of the registers it reaches backwards are included; the output of
    // r3 is not, nor is r4, which reaches r3 by the clock.
    EXPECT_EQ(members(helper), (std::set<const CDB_ATOM_OTERM*>{q(m_r1), q(m_r2), out(m_m), out(m_n)}));
    EXPECT_TRUE(rtm_logged("Found 1 nets driving 1 global iterms"));
    EXPECT_TRUE(rtm_logged("Found 4 nets in paths through global routing (post-expansion)"));

    // Refilling starts afresh; without the key nothing is expanded.
    cfg_set_value(EXPAND_KEY, "off");
    // The refill must drop the three nets found by expansion, not add to them, leaving just the
    // direct driver m.
    helper.cache_global_net_drivers(&m_atoms);
    EXPECT_EQ(members(helper), (std::set<const CDB_ATOM_OTERM*>{out(m_m)}));
}

TEST_F(RtmGlobalNets, NetsDrivenByKeepersAreNotExpanded)
{
    clk(m_r3)->set_global_kind(2);  // driven by r4
    cfg_set_value(EXPAND_KEY, "on");
    RTM_DT_GLOBAL_NET_HELPER helper(&m_atoms);
    // The driver r4 is itself a keeper, so there is no combinational cone to walk and the set
    // stays at one net even with the key on.
    EXPECT_EQ(members(helper), (std::set<const CDB_ATOM_OTERM*>{q(m_r4)}));
    EXPECT_TRUE(rtm_logged("Found 1 nets in paths through global routing (post-expansion)"));
}

TEST_F(RtmGlobalNets, KeepersAndTheCurrentDesign)
{
    RTM_DT_GLOBAL_NET_HELPER helper(&m_atoms);
    EXPECT_TRUE(helper.is_keeper(m_r1.atom));
    EXPECT_FALSE(helper.is_keeper(m_m.atom));
    // A null node is an internal error whose text is the failed condition, not a false answer.
    EXPECT_EQ(internal_error_text([&] { helper.is_keeper(nullptr); }), "node");

    // The default form reads the current design's atom netlist.
    in(m_n)->set_global_kind(2);
    KHD_DESIGN* design = KHD_ROOT::get()->get_design("");
    // The netlist belongs to the fixture, so the design is given it just while the helper is
    // constructed and then set back to null, leaving no dangling pointer for later tests.
    design->set_atom_netlist(&m_atoms);
    RTM_DT_GLOBAL_NET_HELPER current;
    design->set_atom_netlist(nullptr);
    // The answer comes from the set collected at construction, so it holds although the design no
    // longer has a netlist.
    EXPECT_TRUE(current.oterm_is_global_net_driver(out(m_m)));
    // Without a netlist in the current design the helper must still construct, with an empty set.
    RTM_DT_GLOBAL_NET_HELPER none;
    EXPECT_TRUE(none.get_global_net_drivers().empty());
}

}  // namespace
