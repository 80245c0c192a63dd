// Atom predicates: secondary inputs of flip-flops by input-term state, the
// timing keeper of a flip-flop, hierarchy look-through, atom-to-cluster
// locks, names and the atom-modification manager.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/a2c/a2c.h"
#include "host/amm/amm.h"
#include "host/cdb/cdb_atom.h"
#include "host/hdb/hdb.h"
#include "host/ksym/ksym.h"
#include "host/msg/msg.h"
#include "host/tdb/tdb_netlist.h"
#include "rtm/config/rtm_misc.h"
#include "tests/support/rtm_test_support.h"

namespace {
// Builds tiny netlists by hand and checks the answers and lookups that the atom helpers give for
// them. The fixture supplies a netlist and one LUT whose output feeds the inputs a test wants
// driven. Steps inside a test build on each other: a connection added for one check stays in place
// for the later ones, so their order matters. Calls that break a precondition are checked by the
// text of the condition that failed. The lock and modification-manager tests work on shared
// instances instead, which they create, step through their states and destroy at the end.
enum STATE
{
    ABSENT,
    UNCONNECTED,
    VCC,
    GND,
    DRIVEN,
};
// Indexed by STATE, so the entries must keep the order of the enum: s_state_names[GND] is entry 3,
// "gnd". The enable test's expected[] relies on the same order.
const char* const s_state_names[] = {"absent", "unconnected", "vcc", "gnd", "driven"};

class RtmAtomPredicates : public ::testing::Test
{
protected:
    // The driver starts with an output but no input. The truly-connected checks depend on this,
    // because they first expect a failure and then add the missing input.
    RtmAtomPredicates()
    {
        m_driver = m_atoms.create_atom(CDB_ATOM_KIND_LUT, "driver");
        m_driver_out = m_atoms.add_oterm(m_driver, DB_OPORT_COMBOUT, 0, "out");
    }

    // Gives the atom an input of the type in the state; null when absent.
    CDB_ATOM_ITERM* add_input(CDB_ATOM_NODE* atom, int type, STATE state)
    {
        // No term is created at all, which differs from UNCONNECTED. A caller that uses the
        // returned term must not pass ABSENT.
        if (state == ABSENT) return nullptr;
        // The port index is fixed at 0, so a test that needs two inputs on one atom gives them
        // different types, as the synchronous clear cases do with SCLR and SCLR1.
        CDB_ATOM_ITERM* t = m_atoms.add_iterm(atom, type, 0, "in" + std::to_string(type));
        // UNCONNECTED matches neither branch, so the term exists but has no source and no
        // constant.
        if (state == VCC || state == GND)
            m_atoms.tie_to_constant(t, state == VCC);
        else if (state == DRIVEN)
            m_atoms.connect(m_driver_out, t);
        return t;
    }
    CDB_ATOM_NODE* ff(const std::string& name) { return m_atoms.create_atom(CDB_ATOM_KIND_FF, name); }

    CDB_ATOM_NETLIST m_atoms;
    CDB_ATOM_NODE* m_driver;
    CDB_ATOM_OTERM* m_driver_out;
};
}  // namespace

TEST_F(RtmAtomPredicates, EnableCountsUnlessAlwaysEnabled)
{
    // One entry per STATE. Only an enable that can hold the register back counts: VCC (entry 2)
    // always enables and gives false, while GND (entry 3) never enables and gives true, as a
    // driven one does.
    const bool expected[] = {false, false, false, true, true};
    for (STATE s : {ABSENT, UNCONNECTED, VCC, GND, DRIVEN}) {
        CDB_ATOM_NODE* reg = ff(std::string("ena_") + s_state_names[s]);
        add_input(reg, DB_IPORT_ENA, s);
        EXPECT_EQ(rtm_ff_has_enable(reg), expected[s]) << s_state_names[s];
    }
}

TEST_F(RtmAtomPredicates, SynchClearCountsWhenDrivenOrAlwaysClearing)
{
    struct CASE
    {
        STATE first, second;
        bool expected;
    };
    // The polarity is the reverse of the enable: a clear tied to VCC counts and one tied to GND
    // does not. Either port is enough, so {GND, VCC} is true although the first port alone would
    // give false; the search may not stop at the first clear input it finds.
    const CASE cases[] = {
        {GND, VCC, true},       {GND, ABSENT, false},      {VCC, ABSENT, true},      {DRIVEN, ABSENT, true},
        {ABSENT, DRIVEN, true}, {UNCONNECTED, GND, false}, {UNCONNECTED, VCC, true}, {GND, GND, false},
    };
    for (const CASE& c : cases) {
        CDB_ATOM_NODE* reg = ff(std::string("sclr_") + s_state_names[c.first] + "_" + s_state_names[c.second]);
        add_input(reg, DB_IPORT_SCLR, c.first);
        add_input(reg, DB_IPORT_SCLR1, c.second);
        EXPECT_EQ(rtm_ff_has_synch_clear(reg), c.expected) << s_state_names[c.first] << "/" << s_state_names[c.second];
    }
    // A LUT is not a flip-flop, so both queries must fail their precondition rather than answer
    // false.
    CDB_ATOM_NODE* lut = m_atoms.create_atom(CDB_ATOM_KIND_LUT, "lut");
    EXPECT_EQ(rtm_internal_error([&] { rtm_ff_has_synch_clear(lut); }), "atom->is_ff()");
    EXPECT_EQ(rtm_internal_error([&] { rtm_ff_has_enable(lut); }), "atom->is_ff()");
}

TEST_F(RtmAtomPredicates, AsynchronousClears)
{
    struct CASE
    {
        int type;
        STATE state;
        // When set, the term's usage is changed to synchronous clear after creation. The port type
        // stays DB_IPORT_CLR, yet both answers turn false, so usage has to be consulted as well as
        // the port.
        bool used_as_sclear;
        bool has_asynch_clear, is_reset;
    };
    // The two results follow different rules. has_asynch_clear depends on the input's state:
    // driven or VCC counts, unconnected or GND does not. is_reset looks at the term's role only,
    // so an unconnected ACLR and a grounded CLR are still resets.
    const CASE cases[] = {
        {DB_IPORT_ACLR1, DRIVEN, false, true, false},  // 40 is a clear, but not a reset
        {DB_IPORT_ACLR, DRIVEN, false, true, true},       {DB_IPORT_ACLR, VCC, false, true, true},
        {DB_IPORT_ACLR, UNCONNECTED, false, false, true}, {DB_IPORT_CLR, GND, false, false, true},
        {DB_IPORT_CLR, DRIVEN, false, true, true},        {DB_IPORT_CLR, DRIVEN, true, false, false},
        {DB_IPORT_SCLR, DRIVEN, false, false, false},
    };
    int n = 0;
    for (const CASE& c : cases) {
        // n is advanced here, before the checks print it, so a failure message showing 1 belongs
        // to cases[0].
        CDB_ATOM_NODE* reg = ff("clr" + std::to_string(n++));
        CDB_ATOM_ITERM* t = add_input(reg, c.type, c.state);
        if (c.used_as_sclear) t->set_usage(DB_IPORT_SCLR);
        EXPECT_EQ(rtm_has_asynch_clear(reg), c.has_asynch_clear) << n;
        EXPECT_EQ(rtm_is_reset_iterm(t), c.is_reset) << n;
        EXPECT_EQ(rtm_is_clk_reset_iterm(t), c.is_reset) << n;
    }
    // A null atom is an accepted argument and gives false, unlike the enable and synchronous clear
    // queries' strict check for a flip-flop.
    EXPECT_FALSE(rtm_has_asynch_clear(nullptr));
    CDB_ATOM_NODE* reg = ff("clocked");
    // A clock term satisfies the combined clock-or-reset test but not the reset test, which is the
    // one point where the two differ in this test.
    EXPECT_TRUE(rtm_is_clk_reset_iterm(add_input(reg, DB_IPORT_CLK, DRIVEN)));
    EXPECT_FALSE(rtm_is_reset_iterm(reg->get_input_term_by_type(DB_IPORT_CLK)));
}

TEST_F(RtmAtomPredicates, KeeperOfAFlipFlopNeedsOneClockFanout)
{
    TDB_NETLIST tdb;
    CDB_ATOM_NODE* reg = ff("reg");
    CDB_ATOM_ITERM* clk = add_input(reg, DB_IPORT_CLK, DRIVEN);
    EXPECT_EQ(rtm_get_keeper_for_ff(reg, &tdb), nullptr);  // the clock has no timing node

    TDB_NODE* clk_node = tdb.create_node("reg|clk", 0, reg->get_id());
    // This link is what lets the lookup get from the register's clock term to its timing node.
    // With it in place the result is still null, now for lack of an edge to follow.
    tdb.set_node_iterm(clk_node, clk);
    EXPECT_EQ(rtm_get_keeper_for_ff(reg, &tdb), nullptr);  // no fan-out
    TDB_NODE* keeper = tdb.create_node("reg", TDB_NODE_FLAG_REG, reg->get_id());
    tdb.create_edge_internal(clk_node, keeper, TDB_EDGE_FANIN_TYPE_CLOCK);
    EXPECT_EQ(rtm_get_keeper_for_ff(reg, &tdb), keeper);
    TDB_NODE* other = tdb.create_node("reg2", TDB_NODE_FLAG_REG, reg->get_id());
    // With a second clock edge the keeper is ambiguous, so the lookup returns null instead of
    // picking one of the two registers.
    TDB_EDGE* second = tdb.create_edge_internal(clk_node, other, TDB_EDGE_FANIN_TYPE_CLOCK);
    EXPECT_EQ(rtm_get_keeper_for_ff(reg, &tdb), nullptr);  // two fan-outs

    // Both register edges go first, so that the pin becomes the only fan-out. Exactly one fan-out
    // that is not a register is an internal error, whereas none or two just give null.
    tdb.delete_edge(second);
    tdb.delete_edge(tdb.find_edge(clk_node, keeper));
    tdb.create_edge_internal(clk_node, tdb.create_node("pin", TDB_NODE_FLAG_PIN), TDB_EDGE_FANIN_TYPE_CLOCK);
    EXPECT_EQ(rtm_internal_error([&] { rtm_get_keeper_for_ff(reg, &tdb); }), "keeper != nullptr && keeper->is_reg()");
    EXPECT_EQ(rtm_get_keeper_for_ff(ff("no_clock"), &tdb), nullptr);
    EXPECT_EQ(rtm_internal_error([&] { rtm_get_keeper_for_ff(m_driver, &tdb); }), "atom->is_ff()");
}

TEST_F(RtmAtomPredicates, AtomClassesAndTerms)
{
    CDB_ATOM_NODE* lab = ff("lab");
    CDB_ATOM_NODE* drix = ff("drix");
    // The element kind alone moves this flip-flop out of the plain lab class; it stays a
    // flip-flop, so the combined query and the retimable query still accept it.
    drix->set_element_kind(401);
    EXPECT_TRUE(rtm_atom_is_lab_ff(lab));
    EXPECT_FALSE(rtm_atom_is_lab_ff(drix));
    EXPECT_TRUE(rtm_atom_is_lab_or_drix_ff(drix));
    EXPECT_FALSE(rtm_atom_is_lab_ff(nullptr));
    EXPECT_FALSE(rtm_atom_is_lab_or_drix_ff(nullptr));
    EXPECT_FALSE(rtm_atom_is_lab_or_drix_ff(m_driver));
    CDB_ATOM_NODE* latch = m_atoms.create_atom(CDB_ATOM_KIND_LATCH, "latch");
    EXPECT_TRUE(rtm_atom_is_retimable(m_driver));
    EXPECT_TRUE(rtm_atom_is_retimable(drix));
    EXPECT_FALSE(rtm_atom_is_retimable(latch));

    // A routing-fabric register in a carry chain feeds exactly one carry input.
    CDB_ATOM_NODE* next = m_atoms.create_atom(CDB_ATOM_KIND_LUT, "next");
    CDB_ATOM_ITERM* cin = m_atoms.add_iterm(next, DB_IPORT_CARRY_IN, 0, "cin");
    CDB_ATOM_ITERM* data = m_atoms.add_iterm(next, DB_IPORT_DATAIN, 0, "dataa");
    CDB_ATOM_OTERM* q = m_atoms.add_oterm(drix, DB_OPORT_REG_OUT, 0, "q");
    m_atoms.connect(q, cin);
    EXPECT_TRUE(rtm_is_carry_chain_drix(drix));
    EXPECT_TRUE(rtm_is_carry_iterm(cin));
    EXPECT_FALSE(rtm_is_carry_iterm(data));
    EXPECT_TRUE(rtm_is_primary_signal_iterm(data));
    EXPECT_FALSE(rtm_is_primary_signal_iterm(add_input(lab, DB_IPORT_ENA, DRIVEN)));
    // The same output now feeds the carry input and a data input. The carry connection is
    // unchanged, but the register no longer has a single fan-out and loses its carry-chain status.
    m_atoms.connect(q, data);
    EXPECT_FALSE(rtm_is_carry_chain_drix(drix));  // two fan-outs

    // Truly connected: the driver itself has a non-constant input.
    CDB_ATOM_ITERM* lab_d = add_input(lab, DB_IPORT_D, DRIVEN);
    EXPECT_FALSE(rtm_is_iterm_truly_connected(lab_d));
    // The driver's new input is fed by the driver's own output. Such a loop is enough here, since
    // the check asks only for an input that is not constant.
    add_input(m_driver, DB_IPORT_DATAIN, DRIVEN);
    EXPECT_TRUE(rtm_is_iterm_truly_connected(lab_d));

    // Both a box trait and a matching atom type are set up here, and either of the two types is
    // accepted. The ordinary driver LUT has neither and is refused.
    CDB_ATOM_NODE* pll = m_atoms.create_atom(CDB_ATOM_KIND_LUT, "pll");
    pll->set_trait(CDB_ATOM_TRAIT_BOX, true);
    pll->set_atom_type(248);
    EXPECT_TRUE(rtm_atom_is_pll(pll));
    pll->set_atom_type(95);
    EXPECT_TRUE(rtm_atom_is_pll(pll));
    EXPECT_FALSE(rtm_atom_is_pll(m_driver));

    // The bit is read together with the atom kind: it marks the LUT next, and clearing it removes
    // the mark, while the same bit on a flip-flop has no effect on the answer.
    next->set_bit(55, true);
    EXPECT_TRUE(rtm_is_pr_created_atom(next));
    next->set_bit_legal(55, false);
    EXPECT_FALSE(rtm_is_pr_created_atom(next));
    lab->set_bit(55, true);
    EXPECT_FALSE(rtm_is_pr_created_atom(lab));  // not a logic cell

    EXPECT_FALSE(rtm_is_reg_power_up_dc(lab));
    lab->set_powers_up(CDB_POWER_UP_DONT_CARE);
    EXPECT_TRUE(rtm_is_reg_power_up_dc(lab));
}

TEST_F(RtmAtomPredicates, ConnectedByPortTypeChecksItsArguments)
{
    CDB_ATOM_NODE* reg = ff("reg");
    // A constant counts as a connection here, so the grounded enable gives true. An input without
    // a source (CLK), a port that does not exist (D) and an output without sinks (REG_OUT) all
    // give false.
    add_input(reg, DB_IPORT_ENA, GND);
    add_input(reg, DB_IPORT_CLK, UNCONNECTED);
    CDB_ATOM_OTERM* q = m_atoms.add_oterm(reg, DB_OPORT_REG_OUT, 0, "q");
    EXPECT_TRUE(rtm_is_connected(reg, DB_IPORT_ENA));
    EXPECT_FALSE(rtm_is_connected(reg, DB_IPORT_CLK));
    EXPECT_FALSE(rtm_is_connected(reg, DB_IPORT_D));
    EXPECT_FALSE(rtm_is_connected(reg, DB_OPORT_REG_OUT));
    // For an output port, being connected means having a sink, so this one connection turns the
    // earlier false into true.
    m_atoms.connect(q, m_atoms.add_iterm(m_driver, DB_IPORT_DATAIN, 0, "a"));
    EXPECT_TRUE(rtm_is_connected(reg, DB_OPORT_REG_OUT));

    // The maximum itself is already out of range, as the bound is exclusive. The enum type of the
    // argument selects whether input or output ports are checked, which shows in the two condition
    // texts.
    EXPECT_EQ(rtm_internal_error([&] { rtm_is_connected(reg, dsym_get_max_enum<DB_INPUT_PORT_TYPE>()); }),
              "node && port_type >= 0 && port_type < dsym_get_max_enum<DB_INPUT_PORT_TYPE>()");
    EXPECT_EQ(rtm_internal_error([&] { rtm_is_connected(nullptr, DB_IPORT_CLK); }),
              "node && port_type >= 0 && port_type < dsym_get_max_enum<DB_INPUT_PORT_TYPE>()");
    EXPECT_EQ(rtm_internal_error([&] { rtm_is_connected(reg, dsym_get_max_enum<DB_OUTPUT_PORT_TYPE>()); }),
              "node && port_type >= 0 && port_type < dsym_get_max_enum<DB_OUTPUT_PORT_TYPE>()");
}

TEST_F(RtmAtomPredicates, PrimitiveNames)
{
    EXPECT_EQ(rtm_get_atom_type_string(m_driver), "LABCELL");
    EXPECT_EQ(rtm_get_atom_type_string(ff("reg")), "DFF");
    CDB_ATOM_NODE* odd = ff("odd");
    // An out-of-range primitive type yields "UNKNOWN" rather than an error.
    odd->set_prim_type(dsym_get_max_cdb_prim_type());
    EXPECT_EQ(rtm_get_atom_type_string(odd), "UNKNOWN");
    // The primitive type is still out of range, so the error shows that the generic trait is
    // tested before the "UNKNOWN" fallback can apply.
    odd->set_trait(CDB_ATOM_TRAIT_GENERIC, true);
    EXPECT_EQ(rtm_internal_error([&] { rtm_get_atom_type_string(odd); }), "generic atoms are removed");
}

// A hierarchy: driver -> input port (boundary) -> inner sinks; inner driver
// -> output port -> outer sinks.
TEST_F(RtmAtomPredicates, HierarchyPortsAreLookedThrough)
{
    CDB_ATOM_NODE* in_port = m_atoms.create_atom(CDB_ATOM_KIND_INPUT, "child|in");
    CDB_ATOM_ITERM* in_boundary = m_atoms.add_iterm(in_port, DB_IPORT_PADIN, 0, "i");
    CDB_ATOM_OTERM* in_inner = m_atoms.add_oterm(in_port, DB_OPORT_COMBOUT, 0, "o");
    // Pairs the port's outer input with its inner output. This pairing is what lets a query pass
    // through the port instead of treating it as an ordinary atom.
    m_atoms.set_hier_boundary(in_boundary, in_inner);
    m_atoms.connect(m_driver_out, in_boundary);
    EXPECT_FALSE(rtm_is_oterm_truly_connected(m_driver_out));  // the port's inside feeds nothing
    EXPECT_FALSE(rtm_does_atom_have_true_fanout(m_driver));

    CDB_ATOM_NODE* inner = ff("child|reg");
    CDB_ATOM_ITERM* inner_d = m_atoms.add_iterm(inner, DB_IPORT_D, 0, "d");
    // With a sink inside the child, the path driver, port, register is complete, so the driver's
    // fan-out becomes real although its own connection to the port has not changed.
    m_atoms.connect(in_inner, inner_d);
    EXPECT_TRUE(rtm_is_oterm_truly_connected(m_driver_out));
    EXPECT_TRUE(rtm_does_atom_have_true_fanout(m_driver));
    // FLATTEN crosses the boundary and reaches the LUT; the default traversal stops at the port's
    // inner output.
    EXPECT_EQ(inner_d->get_source(CDB_TRAVERSE::FLATTEN), m_driver_out);
    EXPECT_EQ(inner_d->get_source(), in_inner);

    // The real driver behind each kind of term.
    EXPECT_EQ(rtm_get_equivalent_non_hierarchical_oterm(m_driver_out), m_driver_out);
    EXPECT_EQ(rtm_get_equivalent_non_hierarchical_oterm(in_inner), m_driver_out);
    // This input atom has no boundary pair, so there is nothing to look through and its output is
    // its own real driver.
    CDB_ATOM_NODE* pad = m_atoms.create_atom(CDB_ATOM_KIND_INPUT, "pad");
    CDB_ATOM_OTERM* pad_out = m_atoms.add_oterm(pad, DB_OPORT_COMBOUT, 0, "o");
    EXPECT_EQ(rtm_get_equivalent_non_hierarchical_oterm(pad_out), pad_out);

    CDB_ATOM_NODE* out_port = m_atoms.create_atom(CDB_ATOM_KIND_OUTPUT, "child|out");
    CDB_ATOM_ITERM* out_boundary = m_atoms.add_iterm(out_port, DB_IPORT_PADIN, 0, "i");
    CDB_ATOM_OTERM* out_outer = m_atoms.add_oterm(out_port, DB_OPORT_COMBOUT, 0, "o");
    m_atoms.set_hier_boundary(out_boundary, out_outer);
    CDB_ATOM_OTERM* inner_q = m_atoms.add_oterm(inner, DB_OPORT_REG_OUT, 0, "q");
    EXPECT_EQ(rtm_get_equivalent_non_hierarchical_oterm(out_outer), nullptr);  // an undriven port
    // Once the inner register drives the port, the lookup from the outer side goes back through
    // the boundary to the register's output instead of returning null.
    m_atoms.connect(inner_q, out_boundary);
    EXPECT_EQ(rtm_get_equivalent_non_hierarchical_oterm(out_outer), inner_q);

    // A box output is refused with an internal error, not returned as a driver.
    CDB_ATOM_NODE* box = m_atoms.create_atom(CDB_ATOM_KIND_LUT, "box");
    box->set_trait(CDB_ATOM_TRAIT_BOX, true);
    CDB_ATOM_OTERM* box_out = m_atoms.add_oterm(box, DB_OPORT_COMBOUT, 0, "o");
    EXPECT_EQ(rtm_internal_error([&] { rtm_get_equivalent_non_hierarchical_oterm(box_out); }), "!node->is_box()");
    EXPECT_EQ(rtm_internal_error([&] { rtm_get_equivalent_non_hierarchical_oterm(nullptr); }), "oterm");
}

TEST(RtmAtomNames, StripAutoGenerated)
{
    // Each name points to its parent, so the parents are declared first and outlive their
    // children. The path built here is top, a, auto_generated, b; stripping b or the generated
    // level gives a, and a path without such a level is returned unchanged.
    const HDB_INSTANCE_NAME top("top");
    const HDB_INSTANCE_NAME a("a", &top);
    const HDB_INSTANCE_NAME gen("auto_generated", &a);
    const HDB_INSTANCE_NAME b("b", &gen);
    EXPECT_EQ(strip_auto_generated(&b), &a);
    EXPECT_EQ(strip_auto_generated(&gen), &a);
    EXPECT_EQ(strip_auto_generated(&a), &a);
    EXPECT_EQ(strip_auto_generated(&top), &top);
    // Two generated levels: the parent of the upper one.
    const HDB_INSTANCE_NAME gen2("auto_generated", &b);
    const HDB_INSTANCE_NAME c("c", &gen2);
    // The path is top, a, auto_generated, b, auto_generated, c. Stopping at the nearest generated
    // level would give b, so the walk has to go on to the uppermost one below the root.
    EXPECT_EQ(strip_auto_generated(&c), &a);
    // The root itself is not examined.
    const HDB_INSTANCE_NAME gen_root("auto_generated");
    const HDB_INSTANCE_NAME d("d", &gen_root);
    EXPECT_EQ(strip_auto_generated(&d), &d);
}

TEST(RtmAtomA2c, LockAndCrossingMetadata)
{
    CDB_ATOM_NETLIST atoms;
    CDB_ATOM_NODE* a = atoms.create_atom(CDB_ATOM_KIND_FF, "a");
    // Both queries need the interface to exist and raise an error without it, so these checks must
    // run before it is created.
    EXPECT_EQ(rtm_internal_error([&] { rtm_is_locked_by_a2c(a); }), "a2c");
    EXPECT_EQ(rtm_internal_error([&] { rtm_is_c2p_p2c(a); }), "a2c");
    rtm_create_a2c_inst_if_needed();
    A2C_INTERFACE* a2c = A2C_INTERFACE::get_instance();
    ASSERT_NE(a2c, nullptr);
    // A second call must keep the existing instance, since a new one would not be the pointer
    // saved above.
    rtm_create_a2c_inst_if_needed();
    EXPECT_EQ(A2C_INTERFACE::get_instance(), a2c);

    const KSYM no_touch = KSYM::use(4, "RETIMER_NO_TOUCH"), p2c = KSYM::use(4, "P2C_DRIX");
    struct CASE
    {
        const char* value;
        bool locked;
    };
    for (const CASE& c :
         {CASE{nullptr, false}, CASE{"LOCKED", true}, CASE{"IGNORE_EXCEPTIONS", true}, CASE{"UNLOCKED", false}}) {
        // The same atom is reused, so each value replaces the one before, beginning with a null
        // text for the unset case. IGNORE_EXCEPTIONS locks just as LOCKED does, while UNLOCKED
        // does not lock even though a value is present.
        a2c->set_atom_metadata(a, no_touch, KSYM::use(4, c.value));
        EXPECT_EQ(rtm_is_locked_by_a2c(a), c.locked) << (c.value ? c.value : "<none>");
    }
    CDB_ATOM_NODE* b = atoms.create_atom(CDB_ATOM_KIND_FF, "b");
    EXPECT_FALSE(rtm_is_locked_by_a2c(b));
    set_rtm_lock_a2c(b);
    EXPECT_TRUE(rtm_is_locked_by_a2c(b));
    EXPECT_EQ(a2c->get_atom_metadata(b, no_touch), KSYM::use(4, "LOCKED"));

    EXPECT_FALSE(rtm_is_c2p_p2c(a));
    // This value contains "C2P" but does not count as a crossing, while PIB_C2P does, so a plain
    // search for that substring would be wrong.
    a2c->set_atom_metadata(a, p2c, KSYM::use(4, "PIB_ERAM_C2P_ORIG"));
    EXPECT_FALSE(rtm_is_c2p_p2c(a));
    a2c->set_atom_metadata(a, p2c, KSYM::use(4, "PIB_C2P"));
    EXPECT_TRUE(rtm_is_c2p_p2c(a));
    // The instance is shared, and the first checks of this test need it to be absent, so it must
    // not outlive the test.
    A2C_INTERFACE::destroy_instance();
}

TEST(RtmAtomAmm, InitializeCreatesKeepsOrRestarts)
{
    CDB_ATOM_NETLIST atoms;
    // The start and end counts below are absolute, so the test stops here if a manager already
    // exists.
    ASSERT_EQ(AMM_ATOM_MOD_MANAGER::get(false), nullptr);
    AMM_ATOM_MOD_MANAGER* amm = rtm_initialize_amm(&atoms, false);
    ASSERT_NE(amm, nullptr);
    EXPECT_EQ(amm->get_netlist(), &atoms);
    EXPECT_EQ(amm->get_flow(), AMM_FLOW_RETIMER);
    EXPECT_TRUE(amm->is_started());
    EXPECT_FALSE(amm->is_started_incremental());

    // Started: a call without the flag keeps it.
    EXPECT_EQ(rtm_initialize_amm(&atoms, false), amm);
    EXPECT_EQ(amm->get_start_count(), 1);
    // The flag asks for the incremental mode: end and start again.
    EXPECT_EQ(rtm_initialize_amm(&atoms, true), amm);
    // Switching mode costs one end and one more start on the same manager, giving counts of 1 and
    // 2; the pointer held by callers stays valid.
    EXPECT_EQ(amm->get_end_count(), 1);
    EXPECT_EQ(amm->get_start_count(), 2);
    EXPECT_TRUE(amm->is_started_incremental());
    // Already incremental: kept, with either flag.
    rtm_initialize_amm(&atoms, true);
    rtm_initialize_amm(&atoms, false);
    // The count is still 2: a request without the flag does not take an incremental session back
    // to the ordinary mode.
    EXPECT_EQ(amm->get_start_count(), 2);
    EXPECT_TRUE(amm->is_started_incremental());
    // Ended by someone else: started again in the asked mode.
    amm->end();
    // Once the session has ended, the earlier incremental mode is not remembered. The flag decides
    // afresh, giving a third start in the ordinary mode.
    rtm_initialize_amm(&atoms, false);
    EXPECT_EQ(amm->get_start_count(), 3);
    EXPECT_FALSE(amm->is_started_incremental());
    // Removes the shared manager, so that the check for null at the top of this test also holds on
    // a repeated run.
    AMM_ATOM_MOD_MANAGER::destroy();
}
