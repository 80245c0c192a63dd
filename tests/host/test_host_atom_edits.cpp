// Atom-netlist edits and the atom-modification utility: deletion, fanout
// edits, term state, modifiability checks, atom creation, duplication, term
// moves, removal and the clock-connection operations. Effects are read back
// through the netlist's own queries.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "host/amm/amm_atom_mod_utility.h"
#include "host/cdb/cdb_atom.h"
#include "host/cdb/cdb_dsym.h"
#include "host/cga/cga.h"
#include "host/cfg/cfg.h"
#include "host/cut/cut_atom_util.h"
#include "host/hdb/hdb.h"
#include "tests/support/rtm_test_support.h"

namespace {

// in -> lut -> ff -> {out, lut2}; the clock from clk. Instance names assigned.
struct FIXTURE
{
    // The members below are initialised by calls on nl, and members initialise in declaration
    // order, so nl must stay first. That order also fixes the atom ids: in 0, clk 1, lut 2, ff 3,
    // lut2 4, out 5. Tests compare against these literals, so a new atom belongs after out.
    CDB_ATOM_NETLIST nl;
    CDB_ATOM_NODE* in = nl.create_atom(CDB_ATOM_KIND_INPUT, "in");
    CDB_ATOM_NODE* clk = nl.create_atom(CDB_ATOM_KIND_INPUT, "clk");
    CDB_ATOM_NODE* lut = nl.create_atom(CDB_ATOM_KIND_LUT, "top|lut");
    CDB_ATOM_NODE* ff = nl.create_atom(CDB_ATOM_KIND_FF, "top|ff");
    CDB_ATOM_NODE* lut2 = nl.create_atom(CDB_ATOM_KIND_LUT, "top|lut2");
    CDB_ATOM_NODE* out = nl.create_atom(CDB_ATOM_KIND_OUTPUT, "out");
    CDB_ATOM_OTERM* in_o = nl.add_oterm(in, DB_OPORT_COMBOUT, 0, "o");
    CDB_ATOM_OTERM* clk_o = nl.add_oterm(clk, DB_OPORT_COMBOUT, 0, "o");
    CDB_ATOM_ITERM* lut_a = nl.add_iterm(lut, DB_IPORT_DATAIN, 0, "a");
    CDB_ATOM_OTERM* lut_o = nl.add_oterm(lut, DB_OPORT_COMBOUT, 0, "out");
    CDB_ATOM_ITERM* ff_d = nl.add_iterm(ff, DB_IPORT_D, 0, "d");
    CDB_ATOM_ITERM* ff_clk = nl.add_iterm(ff, DB_IPORT_CLK, 0, "clk");
    CDB_ATOM_ITERM* ff_ena = nl.add_iterm(ff, DB_IPORT_ENA, 0, "ena");
    CDB_ATOM_OTERM* ff_q = nl.add_oterm(ff, DB_OPORT_REG_OUT, 0, "q");
    CDB_ATOM_ITERM* lut2_a = nl.add_iterm(lut2, DB_IPORT_DATAIN, 0, "a");
    CDB_ATOM_OTERM* lut2_o = nl.add_oterm(lut2, DB_OPORT_COMBOUT, 0, "out");
    CDB_ATOM_ITERM* out_i = nl.add_iterm(out, DB_IPORT_PADIN, 0, "i");
    AMM_ATOM_MOD_UTILITY amm;

    // Each term is connected only after all of them exist. ff_q drives out_i before lut2_a, and
    // the tests rely on that fanout order.
    FIXTURE()
    {
        nl.connect(in_o, lut_a);
        nl.connect(lut_o, ff_d);
        nl.connect(clk_o, ff_clk);
        // A tied term counts as connected yet has no source, which sets ff_ena apart from both a
        // driven and an open input in the refusal tests.
        nl.tie_to_constant(ff_ena, true);
        nl.connect(ff_q, out_i);
        nl.connect(ff_q, lut2_a);
        nl.assign_instance_names();
    }
};

// Copies the fanout range, so a comparison checks the order of the sinks as well as their
// identity.
std::vector<CDB_ATOM_ITERM*> l_sinks(const CDB_ATOM_OTERM* o)
{
    return std::vector<CDB_ATOM_ITERM*>(o->begin_iterm_fanout(), o->end_iterm_fanout());
}

std::vector<int> l_ids(const CDB_ATOM_NETLIST& nl)
{
    std::vector<int> ids;
    for (const CDB_ATOM_NODE* a : nl.nodes()) ids.push_back(a->get_id());
    return ids;
}

}  // namespace

TEST(HostAtomEdits, DeletedAtomLeavesEveryQueryAndItsIdIsNeverReused)
{
    FIXTURE f;
    const int ff_id = f.ff->get_id();
    // The pointer outlives the deletion on purpose: the object is still read afterwards, and a
    // second delete_atom on it must return false.
    CDB_ATOM_NODE* const gone = f.ff;
    ASSERT_TRUE(f.nl.delete_atom(f.ff));

    EXPECT_EQ(f.nl.get_atom(ff_id), nullptr);
    // Id 3 was the flip-flop's; the remaining atoms keep their ids instead of closing the gap.
    EXPECT_EQ(l_ids(f.nl), (std::vector<int>{0, 1, 2, 4, 5}));
    EXPECT_EQ(f.nl.num_atoms(), 5);
    EXPECT_EQ(f.nl.num_deleted_atoms(), 1u);
    EXPECT_EQ(gone->get_parent_netlist(), nullptr);
    // Drivers lost the atom's inputs; its sinks are undriven.
    EXPECT_TRUE(l_sinks(f.lut_o).empty());
    EXPECT_TRUE(l_sinks(f.clk_o).empty());
    EXPECT_EQ(f.out_i->get_source(), nullptr);
    EXPECT_EQ(f.lut2_a->get_source(), nullptr);
    EXPECT_FALSE(f.nl.delete_atom(gone));

    // A later atom takes a fresh id and a fresh object.
    CDB_ATOM_NODE* next = f.nl.create_atom(CDB_ATOM_KIND_FF, "next");
    // Ids 0 to 5 were handed out, so the new atom gets 6 although 3 is vacant. The bound is then
    // 7, one past the highest id, while only six atoms are live; loops over ids have to expect
    // null from get_atom.
    EXPECT_EQ(next->get_id(), 6);
    EXPECT_NE(next, gone);
    EXPECT_EQ(f.nl.get_id_bound(), 7);
}

TEST(HostAtomEdits, FanoutEditsAndTheirRefusals)
{
    FIXTURE f;
    // Fanout order and the next-sink walk agree.
    EXPECT_EQ(l_sinks(f.ff_q), (std::vector<CDB_ATOM_ITERM*>{f.out_i, f.lut2_a}));
    EXPECT_EQ(f.out_i->get_next_fanout(), f.lut2_a);
    EXPECT_EQ(f.lut2_a->get_next_fanout(), nullptr);
    EXPECT_EQ(f.lut_a->get_next_fanout(), nullptr);
    // The comparison is strict: with two sinks, greater than 1 holds and greater than 2 does not.
    EXPECT_TRUE(f.ff_q->has_fanout_greater_than(1));
    EXPECT_FALSE(f.ff_q->has_fanout_greater_than(2));

    // delete_fanout: only a real sink; the state is set on success only.
    f.ff_d->set_state_byte(0xE0);
    // ff_d is driven by lut_o, so ff_q has no such sink to delete and the preset state byte must
    // survive.
    EXPECT_FALSE(f.ff_q->delete_fanout(f.ff_d, 2));
    EXPECT_EQ(f.ff_d->get_state_byte(), 0xE0);
    ASSERT_TRUE(f.lut_o->delete_fanout(f.ff_d, 2));
    EXPECT_EQ(f.ff_d->get_source(), nullptr);
    // The connection state takes the low bits only: 0xE0 with state 2 becomes 0xE2, and
    // get_connection_state returns 2 without the upper bits.
    EXPECT_EQ(f.ff_d->get_state_byte(), 0xE2);  // the upper bits stay
    EXPECT_EQ(f.ff_d->get_connection_state(), 2);

    // insert_fanout: an unconnected term only.
    EXPECT_FALSE(f.in_o->insert_fanout(f.lut_a));   // driven
    EXPECT_FALSE(f.in_o->insert_fanout(f.ff_ena));  // tied
    EXPECT_FALSE(f.in_o->insert_fanout(nullptr));
    ASSERT_TRUE(f.in_o->insert_fanout(f.ff_d));
    EXPECT_EQ(f.ff_d->get_source(), f.in_o);
    // The inserted term goes behind the existing sink, lut_a.
    EXPECT_EQ(l_sinks(f.in_o), (std::vector<CDB_ATOM_ITERM*>{f.lut_a, f.ff_d}));

    // Neither edit touches an atom that may not change, on either side.
    f.ff->set_modifiable(false);
    // ff owns the sink here and the driver in the next call, so one flag covers both sides of the
    // check.
    EXPECT_FALSE(f.in_o->delete_fanout(f.ff_d, 0));
    EXPECT_FALSE(f.ff_q->delete_fanout(f.out_i, 0));
    f.ff->set_modifiable(true);
    // The atom's own flag is set back first, so the refusal that follows can come only from the
    // netlist's flag.
    f.nl.set_modifiable(false);
    EXPECT_FALSE(f.in_o->delete_fanout(f.ff_d, 0));
    EXPECT_EQ(f.ff_d->get_source(), f.in_o);
}

TEST(HostAtomEdits, ModifiabilityCheckNamesTheAtom)
{
    FIXTURE f;
    // An empty text means that no internal error was raised. The check is called on a term, but
    // the message names the atom that owns it.
    EXPECT_EQ(internal_error_text([&] { f.ff_clk->check_is_modifiable_or_die_header(); }), "");
    f.ff->set_modifiable(false);
    EXPECT_EQ(internal_error_text([&] { f.ff_clk->check_is_modifiable_or_die(); }), "Atom top|ff may not be modified");
    EXPECT_EQ(internal_error_text([&] { f.ff_clk->check_is_modifiable_or_die_header(); }),
              "Atom top|ff may not be modified");
}

// Because the key is read once, this test needs a process in which no earlier test has run the
// header check. ModifiabilityCheckNamesTheAtom runs it with the key unset, so the two cannot share
// a process.
TEST(HostAtomEdits, HeaderCheckIsSkippedUnderItsIniKey)
{
    // The key is read once per process, at the first check.
    cfg_set_value("cdb_skip_atom_is_modifiable_check_in_header", "on");
    FIXTURE f;
    f.ff->set_modifiable(false);
    EXPECT_EQ(internal_error_text([&] { f.ff_clk->check_is_modifiable_or_die_header(); }), "");
    // The key affects only the header variant; the other check still raises its error for the same
    // atom.
    EXPECT_NE(internal_error_text([&] { f.ff_clk->check_is_modifiable_or_die(); }), "");
    cfg_unset_value("cdb_skip_atom_is_modifiable_check_in_header");
}

TEST(HostAtomEdits, PowerUpAndInversionSetters)
{
    FIXTURE f;
    // Starting from don't-care shows that the setter given a bool replaces that value, with true
    // read back as high and false as low.
    f.ff->set_powers_up(CDB_POWER_UP_DONT_CARE);
    f.ff->set_powers_up(true);
    EXPECT_EQ(f.ff->powers_up(), CDB_POWER_UP_HIGH);
    f.ff->set_powers_up(false);
    EXPECT_EQ(f.ff->powers_up(), CDB_POWER_UP_LOW);
    f.ff_clk->set_invert();
    EXPECT_TRUE(f.ff_clk->is_inverted());
    f.ff_clk->clear_invert();
    EXPECT_FALSE(f.ff_clk->is_inverted());
    EXPECT_EQ(f.ff->get_parent_netlist(), &f.nl);
    f.ff->set_location(7, 0x80000012);
    EXPECT_EQ(f.ff->get_location_element(), 7);
    // The index has its top bit set and the getter returns an int, so the expected value is cast
    // too: 0x80000012 reads back as -2147483630.
    EXPECT_EQ(f.ff->get_location_index(), static_cast<int>(0x80000012));
}

TEST(HostAtomEdits, CreatedAtomsHaveTheirTypesAndRefusalsCreateNothing)
{
    FIXTURE f;
    HDB_INSTANCE_NAME* name = f.nl.get_name_table().get_or_create("top|new_ff");
    CDB_ATOM_NODE* ff = f.amm.create_atom(31, dsym_enum_to_symbol<DB_OUTPUT_PORT_TYPE>(DB_OPORT_REG_OUT), name, &f.nl);
    ASSERT_NE(ff, nullptr);
    EXPECT_EQ(ff->get_basic_type(), 31);
    EXPECT_EQ(ff->get_atom_type(), CDB_ATOM_HARNET_FF_ENUM);
    EXPECT_EQ(ff->get_element_kind(), CUT_REGISTER_KIND_LAB_FF);
    EXPECT_EQ(ff->get_instance_name(), name);
    EXPECT_EQ(ff->get_string_hpath(), "top|new_ff");
    EXPECT_EQ(f.nl.get_atom(ff->get_id()), ff);
    // Only the output term for the requested port symbol is made. Inputs are left to the caller,
    // hence the empty list in the next check.
    ASSERT_NE(ff->get_output_term_by_type(DB_OPORT_REG_OUT), nullptr);
    EXPECT_TRUE(ff->iterms().empty());

    // The same name handle is used for a second atom, so create_atom does not demand a unique
    // instance name.
    CDB_ATOM_NODE* lut =
        f.amm.create_atom(202, dsym_enum_to_symbol<DB_OUTPUT_PORT_TYPE>(DB_OPORT_COMBOUT), name, &f.nl);
    ASSERT_NE(lut, nullptr);
    EXPECT_EQ(lut->get_atom_type(), CDB_ATOM_HARNET_LUTCELL_ENUM);
    EXPECT_EQ(lut->get_basic_type(), 202);
    // A path the caller made already names the atom as the name's own would.
    CDB_ATOM_NODE* named = f.amm.create_atom(31, dsym_enum_to_symbol<DB_OUTPUT_PORT_TYPE>(DB_OPORT_REG_OUT), name,
                                             &f.nl, std::string_view("top|new_ff"));
    ASSERT_NE(named, nullptr);
    EXPECT_EQ(named->get_string_hpath(), "top|new_ff");
    EXPECT_EQ(named->get_instance_name(), name);

    // Counted after the three successful creations, so the final comparison shows that none of the
    // four refused calls left an atom behind.
    const int before = f.nl.num_atoms();
    const KSYM q = dsym_enum_to_symbol<DB_OUTPUT_PORT_TYPE>(DB_OPORT_REG_OUT);
    EXPECT_EQ(f.amm.create_atom(224, q, name, &f.nl), nullptr);                       // a basic type it does not make
    EXPECT_EQ(f.amm.create_atom(31, KSYM::use(3, "REG_OUT"), name, &f.nl), nullptr);  // not a port symbol
    EXPECT_EQ(f.amm.create_atom(31, q, nullptr, &f.nl), nullptr);
    // Comes last because the netlist's flag blocks every creation; set earlier, it would hide the
    // reasons of the calls above.
    f.nl.set_modifiable(false);
    EXPECT_EQ(f.amm.create_atom(31, q, name, &f.nl), nullptr);
    EXPECT_EQ(f.nl.num_atoms(), before);
}

TEST(HostAtomEdits, DuplicateCopiesConfigurationAndInputsButNoFanout)
{
    FIXTURE f;
    f.ff->set_powers_up(true);
    f.ff->set_clock_inverted(true);
    f.ff->set_element_kind(CUT_REGISTER_KIND_DRIX);
    CUT_DRIX_UTIL::disable_ff(f.ff);
    f.ff->set_param("p", "v");
    f.ff->set_location(7, 0x80000012);
    f.ff_clk->set_invert();
    // The don't-care setting, set against the power-up value.
    cga_current_interface()->set_bool(f.ff, CGA_SETTING_POWER_UP_DONT_CARE, true);

    CDB_ATOM_NODE* copy = nullptr;
    // The last argument picks the name: false gives the copy a new unique one, true lets it share
    // the original's handle.
    ASSERT_TRUE(f.amm.duplicate_atom(f.ff, copy, false));
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy->get_id(), f.ff->get_id());
    EXPECT_EQ(copy->powers_up(), CDB_POWER_UP_HIGH);
    // Clock inversion is held as the inverted flag of the clock term, so this passes only if that
    // term was copied along with its flag.
    EXPECT_TRUE(copy->is_clock_inverted());
    EXPECT_EQ(copy->get_element_kind(), CUT_REGISTER_KIND_DRIX);
    EXPECT_TRUE(CUT_DRIX_UTIL::is_ff_bypassed(copy));
    ASSERT_NE(copy->find_param("p"), nullptr);
    EXPECT_EQ(*copy->find_param("p"), "v");
    // The placement is not carried over: the original sits at index 0x80000012, the copy reads -1.
    EXPECT_EQ(copy->get_location_index(), -1);
    EXPECT_EQ(cga_current_interface()->get_bool(copy, CGA_SETTING_POWER_UP_DONT_CARE), 1);
    // Inputs: same terms, same drivers and constants.
    ASSERT_EQ(copy->iterms().size(), 3u);
    EXPECT_EQ(copy->get_input_term_by_type(DB_IPORT_D)->get_source(), f.lut_o);
    EXPECT_EQ(copy->get_input_term_by_type(DB_IPORT_CLK)->get_source(), f.clk_o);
    EXPECT_TRUE(copy->get_input_term_by_type(DB_IPORT_CLK)->is_inverted());
    // Connected without a source is how a tied constant looks, so this pair of checks tells a
    // copied constant from an open input.
    EXPECT_TRUE(copy->get_input_term_by_type(DB_IPORT_ENA)->is_connected());
    EXPECT_EQ(copy->get_input_term_by_type(DB_IPORT_ENA)->get_source(), nullptr);
    EXPECT_FALSE(copy->get_output_term_by_type(DB_OPORT_REG_OUT)->has_fanout());
    EXPECT_EQ(l_sinks(f.ff_q).size(), 2u);  // the original keeps its sinks
    // A unique name of its own, or the original's.
    EXPECT_EQ(copy->get_instance_name()->get_short_hpath(0), "top|ff_1");
    EXPECT_EQ(copy->get_instance_name()->get_original_iname(), f.ff->get_instance_name());
    CDB_ATOM_NODE* twin = nullptr;
    ASSERT_TRUE(f.amm.duplicate_atom(f.ff, twin, true));
    EXPECT_EQ(twin->get_instance_name(), f.ff->get_instance_name());

    // Starts as a valid pointer so that the null check after the refusal proves duplicate_atom
    // clears its output argument on failure.
    CDB_ATOM_NODE* none = f.ff;
    EXPECT_FALSE(f.amm.duplicate_atom(f.lut, none, false));
    EXPECT_EQ(none, nullptr);
    f.ff->set_modifiable(false);
    EXPECT_FALSE(f.amm.duplicate_atom(f.ff, none, false));
}

TEST(HostAtomEdits, MovingTermsIsAllOrNothing)
{
    FIXTURE f;
    std::vector<CDB_ATOM_ITERM*> both{f.out_i, f.lut2_a};
    // Refusals leave every term where it was.
    std::vector<CDB_ATOM_ITERM*> mixed{f.out_i, f.ff_d};
    // out_i is a valid entry and comes first, while ff_d belongs to another driver. The whole list
    // therefore has to be checked before the first term moves.
    EXPECT_FALSE(f.amm.move_fanouts(mixed, f.ff_q, f.lut_o, false));
    f.lut2->set_modifiable(false);
    EXPECT_FALSE(f.amm.move_fanouts(both, f.ff_q, f.lut_o, false));
    f.lut2->set_modifiable(true);
    // The repeat stands at the end, behind two movable terms, so it too must be found before any
    // change is made.
    std::vector<CDB_ATOM_ITERM*> twice{f.out_i, f.lut2_a, f.out_i};
    EXPECT_FALSE(f.amm.move_fanouts(twice, f.ff_q, f.lut_o, false));
    EXPECT_EQ(f.out_i->get_source(), f.ff_q);
    EXPECT_EQ(l_sinks(f.ff_q), (std::vector<CDB_ATOM_ITERM*>{f.out_i, f.lut2_a}));

    std::vector<CDB_ATOM_ITERM*> empty;
    // With nothing to move the call succeeds, even with a null source driver.
    EXPECT_TRUE(f.amm.move_fanouts(empty, nullptr, f.lut_o, false));
    ASSERT_TRUE(f.amm.move_fanouts(both, f.ff_q, f.lut_o, false));
    EXPECT_FALSE(f.ff_q->has_fanout());
    // The moved terms are appended in list order behind ff_d, which lut_o already drove.
    EXPECT_EQ(l_sinks(f.lut_o), (std::vector<CDB_ATOM_ITERM*>{f.ff_d, f.out_i, f.lut2_a}));

    // One driven term to a new driver; an undriven one is refused.
    ASSERT_TRUE(f.amm.move_iterm_to_oterm(f.ff_d, f.in_o, 0));
    EXPECT_EQ(f.ff_d->get_source(), f.in_o);
    // ff_ena is tied to a constant and so has no driver to move from; the refusal must also leave
    // the constant in place.
    EXPECT_FALSE(f.amm.move_iterm_to_oterm(f.ff_ena, f.in_o, 0));
    EXPECT_TRUE(f.ff_ena->is_connected());

    // Re-connecting to an atom uses its register output.
    ASSERT_TRUE(f.amm.reconnect_iterm_to_atom(f.lut2_a, f.ff));
    // lut2_a had gone to lut_o with the list move above, so this shows a real change of driver
    // back to ff_q.
    EXPECT_EQ(f.lut2_a->get_source(), f.ff_q);
    EXPECT_FALSE(f.amm.reconnect_iterm_to_atom(f.out_i, f.lut));  // no register output
    EXPECT_EQ(f.out_i->get_source(), f.lut_o);
}

// Lists of a few terms and long lists: the driver keeps its other sinks in
// order, the new one takes the list's order, and a term named twice moves
// nothing.
TEST(HostAtomEdits, MovingManySinksKeepsBothFanoutOrders)
{
    // The two rounds build drivers with 6 and 40 sinks and move half of them.
    for (const size_t moved : {size_t{3}, size_t{20}}) {
        CDB_ATOM_NETLIST nl;
        CDB_ATOM_OTERM* from = nl.add_oterm(nl.create_atom(CDB_ATOM_KIND_LUT, "from"), DB_OPORT_COMBOUT, 0, "out");
        CDB_ATOM_OTERM* to = nl.add_oterm(nl.create_atom(CDB_ATOM_KIND_LUT, "to"), DB_OPORT_COMBOUT, 0, "out");
        std::vector<CDB_ATOM_ITERM*> sinks;
        for (size_t i = 0; i < 2 * moved; ++i) {
            sinks.push_back(
                nl.add_iterm(nl.create_atom(CDB_ATOM_KIND_LUT, "s" + std::to_string(i)), DB_IPORT_DATAIN, 0, "a"));
            nl.connect(from, sinks.back());
        }
        // Every other sink, last first.
        std::vector<CDB_ATOM_ITERM*> list, kept;
        // With moved at 3, i runs from 5 down to 0: list becomes s5, s3, s1 and kept becomes s4,
        // s2, s0, which the reverse turns back into fanout order. Testing i before the decrement
        // ends the loop without the unsigned index wrapping below zero.
        for (size_t i = 2 * moved; i-- > 0;) (i % 2 == 1 ? list : kept).push_back(sinks[i]);
        std::reverse(kept.begin(), kept.end());
        AMM_ATOM_MOD_UTILITY amm;
        std::vector<CDB_ATOM_ITERM*> twice = list;
        twice.push_back(list.front());
        EXPECT_FALSE(amm.move_fanouts(twice, from, to, false)) << moved;
        EXPECT_EQ(l_sinks(from), sinks) << moved;
        EXPECT_FALSE(to->has_fanout());
        ASSERT_TRUE(amm.move_fanouts(list, from, to, false)) << moved;
        EXPECT_EQ(l_sinks(from), kept) << moved;
        EXPECT_EQ(l_sinks(to), list) << moved;
        for (const CDB_ATOM_ITERM* t : list) EXPECT_EQ(t->get_source(), to);
        std::vector<CDB_ATOM_ITERM*> walked;
        // Walks the sinks through their next links, which must agree with the fanout range after
        // the removals.
        for (CDB_ATOM_ITERM* t = from->get_first_fanout(); t != nullptr; t = t->get_next_fanout()) walked.push_back(t);
        EXPECT_EQ(walked, kept) << moved;
    }
}

// The fanout list against a vector through growth past its inline room, a
// reserve, and removals at the front, middle and back.
TEST(HostAtomEdits, FanoutListKeepsVectorOrder)
{
    struct CASE
    {
        size_t sinks;
        size_t reserve;
        // Each position refers to the list as already shortened by the earlier ones, so it must be
        // below the size at that moment.
        std::vector<size_t> erased;  // positions, in turn
    };
    const CASE cases[] = {{1, 0, {0}},       {2, 0, {1, 0}}, {3, 0, {0}},
                          {5, 0, {4, 1, 0}}, {2, 7, {0}},    {9, 3, {8, 3, 0, 2}}};
    // A deque keeps the addresses of its elements when it grows at the end; the lists below hold
    // pointers to these terms.
    std::deque<CDB_ATOM_ITERM> terms;
    for (int i = 0; i < 9; ++i) terms.emplace_back(nullptr, DB_IPORT_DATAIN, i, "a");
    for (const CASE& c : cases) {
        CDB_ATOM_FANOUT_LIST list;
        std::vector<CDB_ATOM_ITERM*> model;
        list.reserve(c.reserve);
        for (size_t i = 0; i < c.sinks; ++i) {
            list.push_back(&terms[i]);
            model.push_back(&terms[i]);
        }
        EXPECT_EQ(std::vector<CDB_ATOM_ITERM*>(list.begin(), list.end()), model) << c.sinks;
        // For nine sinks, erasing 8, 3, 0, 2 in turn leaves terms 1, 2, 5, 6, 7: the last position
        // 2 hits term 4, since 3 and 0 are already gone.
        for (const size_t at : c.erased) {
            list.erase(list.begin() + at);
            model.erase(model.begin() + static_cast<std::ptrdiff_t>(at));
            ASSERT_EQ(std::vector<CDB_ATOM_ITERM*>(list.begin(), list.end()), model) << c.sinks << " at " << at;
        }
        // Each case has erased term 0 by now, so it enters once, at the back. The erase_if below
        // then removes from the end and, with nine sinks, also term 5 from the middle. Some cases
        // push into a list that has been emptied.
        list.push_back(&terms[0]);
        model.push_back(&terms[0]);
        list.erase_if([&terms](const CDB_ATOM_ITERM* t) { return t == &terms[0] || t == &terms[5]; });
        model.erase(std::remove_if(model.begin(), model.end(),
                                   [&terms](const CDB_ATOM_ITERM* t) { return t == &terms[0] || t == &terms[5]; }),
                    model.end());
        EXPECT_EQ(std::vector<CDB_ATOM_ITERM*>(list.begin(), list.end()), model) << c.sinks;
        EXPECT_EQ(list.size(), model.size());
        // The cases that erase all their sinks end empty, and back() needs at least one element.
        if (!model.empty()) {
            EXPECT_EQ(list.back(), model.back());
        }
    }
}

TEST(HostAtomEdits, RemovalAndDeletion)
{
    FIXTURE f;
    // The maximum of the enum stands for no bridging port: atoms removed with it leave their sinks
    // undriven.
    const DB_INPUT_PORT_TYPE no_port = dsym_get_max_enum<DB_INPUT_PORT_TYPE>();
    // Bridged removal: the sinks move to the data source first.
    {
        FIXTURE g;
        // D is driven by lut_o, so lut_o takes over both sinks of ff_q before the flip-flop goes.
        ASSERT_TRUE(g.amm.remove_atoms({g.ff}, DB_IPORT_D));
        EXPECT_EQ(g.out_i->get_source(), g.lut_o);
        EXPECT_EQ(g.lut2_a->get_source(), g.lut_o);
        EXPECT_EQ(g.nl.get_atom(3), nullptr);
    }
    f.lut2->set_modifiable(false);
    // ff alone could be removed, but lut2 may not change, and one such atom refuses the whole
    // list.
    EXPECT_FALSE(f.amm.remove_atoms({f.ff, f.lut2}, no_port));
    EXPECT_NE(f.nl.get_atom(f.ff->get_id()), nullptr);  // nothing removed
    f.lut2->set_modifiable(true);

    CDB_ATOM_NODE* ff = f.ff;
    ASSERT_TRUE(f.amm.remove_atoms({ff}, no_port));
    EXPECT_EQ(f.nl.get_atom(ff->get_id()), nullptr);
    EXPECT_EQ(f.out_i->get_source(), nullptr);
    // Holds ff alone, so the refused call above recorded nothing.
    EXPECT_EQ(f.amm.get_removed_atoms(), (std::vector<const CDB_ATOM_NODE*>{ff}));
    EXPECT_TRUE(f.amm.delete_atom(ff, false));  // removed counts as deleted
    // Unlike delete_atom, remove_atoms refuses an atom that is already gone.
    EXPECT_FALSE(f.amm.remove_atoms({ff}, no_port));

    // True asks for an atom without connections. The sinks of lut went with ff, but in_o still
    // drives lut_a; passing false below deletes the atom and drops that connection.
    EXPECT_FALSE(f.amm.delete_atom(f.lut, true));  // still connected
    EXPECT_TRUE(f.amm.delete_atom(f.lut, false));
    EXPECT_EQ(l_ids(f.nl), (std::vector<int>{0, 1, 4, 5}));
    EXPECT_TRUE(f.in_o->fanout().empty());
}

TEST(HostAtomEdits, ClockConnectionThroughADescriptor)
{
    FIXTURE f;
    CDB_ATOM_NODE* copy = nullptr;
    ASSERT_TRUE(f.amm.duplicate_atom(f.ff, copy, false));
    CDB_ATOM_ITERM* clk = copy->get_input_term_by_type(DB_IPORT_CLK);
    // The copy comes with its clock already connected to clk_o, so it has to be opened before it
    // can serve as an undriven term.
    f.nl.disconnect(clk);

    AMM_CONNECTION_DESCRIPTOR c;
    EXPECT_FALSE(f.amm.fill_connection_from_iterm(clk, c));  // undriven reference
    ASSERT_TRUE(f.amm.fill_connection_from_iterm(f.ff_clk, c));
    EXPECT_EQ(c.m_source, f.clk_o);
    c.m_sink = f.ff_clk;
    // connect does not detach a driven sink by itself; the caller disconnects it first.
    EXPECT_FALSE(f.amm.connect(c));  // the sink is still driven
    ASSERT_TRUE(f.amm.disconnect_iterm(f.ff_clk));
    EXPECT_EQ(f.ff_clk->get_source(), nullptr);
    // Disconnecting a term that is already open also reports success.
    EXPECT_TRUE(f.amm.disconnect_iterm(f.ff_clk));
    // Only the sink is replaced; the source filled in from ff_clk stays, which is how the copy
    // gets the original's clock.
    c.m_sink = clk;
    ASSERT_TRUE(f.amm.connect(c));
    EXPECT_EQ(clk->get_source(), f.clk_o);
    // ff_clk was disconnected above and not put back, so the copy's clock term is the only sink
    // left.
    EXPECT_EQ(l_sinks(f.clk_o), (std::vector<CDB_ATOM_ITERM*>{clk}));
}
