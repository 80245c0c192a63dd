// Atom and timing-netlist queries: analytic-placement estimates, enabled
// flip-flops, output-term paths, net names, stable addresses of atoms and
// terms, the interconnect edge of an input term and an edge's delay without a
// corner, narrow fields and hierarchy boundaries.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/cdb/cdb_atom.h"
#include "host/cdb/cdb_atom_iter.h"
#include "host/cut/cut_atom_util.h"
#include "host/design/design.h"
#include "host/tdb/tdb_netlist.h"
#include "tests/support/rtm_test_support.h"

TEST(HostAtomQueries, AnalyticEstimatesDefaultToNone)
{
    CDB_ATOM_NETLIST nl;
    CDB_ATOM_NODE* a = nl.create_atom(CDB_ATOM_KIND_LUT, "a");
    EXPECT_TRUE(std::isnan(a->get_analytic_x()));
    EXPECT_TRUE(std::isnan(a->get_analytic_y()));
    a->set_analytic_xy(2.5f, -1.0f);
    EXPECT_EQ(a->get_analytic_x(), 2.5f);
    EXPECT_EQ(a->get_analytic_y(), -1.0f);
}

TEST(HostAtomQueries, EnabledFlipFlopsAreTheOnesNotBypassed)
{
    CDB_ATOM_NETLIST nl;
    struct CASE
    {
        CDB_ATOM_KIND kind;
        const char* bypassed;  // null: no parameter
        bool enabled;
    };
    const CASE cases[] = {
        {CDB_ATOM_KIND_FF, nullptr, true},     {CDB_ATOM_KIND_FF, "false", true},   {CDB_ATOM_KIND_FF, "true", false},
        {CDB_ATOM_KIND_LATCH, nullptr, false}, {CDB_ATOM_KIND_LUT, nullptr, false}, {CDB_ATOM_KIND_RAM, nullptr, false},
    };
    for (const CASE& c : cases) {
        CDB_ATOM_NODE* a = nl.create_atom(c.kind, "a" + std::to_string(nl.num_atoms()));
        if (c.bypassed != nullptr) a->set_param("bypassed", c.bypassed);
        SCOPED_TRACE(a->get_string_hpath());
        EXPECT_EQ(CUT_DRIX_UTIL::is_ff_enabled(a), c.enabled);
    }
    EXPECT_FALSE(CUT_DRIX_UTIL::is_ff_enabled(nullptr));
}

TEST(HostAtomQueries, OutputTermPathIsTheAtomPathAndPort)
{
    CDB_ATOM_NETLIST nl;
    CDB_ATOM_NODE* a = nl.create_atom(CDB_ATOM_KIND_DSP, "top|mac");
    EXPECT_EQ(nl.add_oterm(a, 41, 3, "out[3]")->get_string_hpath(), "top|mac|out[3]");
}

// Port names are shared between terms: a term's name stays its own while
// many other names arrive, and netlists going leave the others' names alone.
TEST(HostAtomQueries, PortNamesOfTermsStayWhileOthersComeAndGo)
{
    CDB_ATOM_NETLIST nl;
    CDB_ATOM_NODE* a = nl.create_atom(CDB_ATOM_KIND_LUT, "a");
    CDB_ATOM_ITERM* first = nl.add_iterm(a, DB_IPORT_DATAIN, 0, "first_port");
    CDB_ATOM_OTERM* out = nl.add_oterm(a, DB_OPORT_COMBOUT, 0, "out");
    {
        CDB_ATOM_NETLIST other;
        CDB_ATOM_NODE* b = other.create_atom(CDB_ATOM_KIND_LUT, "b");
        for (int i = 0; i < 5000; ++i) other.add_iterm(b, DB_IPORT_DATAIN, i, "p" + std::to_string(i));
        EXPECT_EQ(&b->iterms()[0]->get_port_name(), &other.add_iterm(b, DB_IPORT_DATAIN, 0, "p0")->get_port_name());
    }
    EXPECT_EQ(first->get_port_name(), "first_port");
    EXPECT_EQ(out->get_prim_port_name(), "out");
}

TEST(HostAtomQueries, InterconnectEdgeOfAnInputTermAndItsDelayWithoutACorner)
{
    std::unique_ptr<DESIGN> d =
        blif_import(std::string(RTM_SOURCE_DIR) + "/examples/iscas89/s27.blif", BLIF_IMPORT_OPTIONS{}, nullptr);
    DESIGN_TIMING t = design_build_timing(*d);
    const TDB_NETLIST& nl = *t.netlist;
    int data = 0, clocks = 0;
    for (const CDB_ATOM_NODE* a : d->atoms->nodes()) {
        for (const auto& term : a->iterms()) {
            const CDB_ATOM_ITERM* s = term.get();
            SCOPED_TRACE(a->get_string_hpath() + "|" + s->get_port_name());
            TDB_EDGE* e = nl.get_ic_edge_to_iterm(s);
            if (s->get_source() == nullptr) {
                EXPECT_EQ(e, nullptr);
                continue;
            }
            ASSERT_NE(e, nullptr);
            const TDB_NODE* driver = nl.get_tdb_node_from_oterm(s->get_source());
            EXPECT_EQ(e->get_src_node(&nl), driver);
            EXPECT_EQ(e->get_flags() & TDB_EDGE_FLAG_IN_CELL, 0u);
            // The whole connection's delay, in every corner.
            const TDB_NODE* sink = nl.get_tdb_node_from_iterm(s);
            for (int c = 0; c < nl.get_num_corners(); ++c) {
                const TDB_CORNER* corner = nl.get_corner(c);
                int path = 0;
                for (const TDB_NODE* n = sink; n != driver;) {
                    const TDB_EDGE* in = nullptr;
                    for (TDB_EDGE_ITER it = n->begin_fanin(); it != TDB_NODE::end_edges(); ++it)
                        if (((*it)->get_flags() & TDB_EDGE_FLAG_IN_CELL) == 0) in = *it;
                    ASSERT_NE(in, nullptr);
                    path += in->get_delay(TDB_MAX, TDB_DELAY_EDGE_RISE, corner);
                    n = in->get_src_node(&nl);
                }
                EXPECT_EQ(e->get_delay(TDB_MAX, TDB_DELAY_EDGE_RISE, corner), path);
            }
            ++(s->get_port_type() == DB_IPORT_CLK ? clocks : data);
        }
    }
    EXPECT_GT(data, 0);
    EXPECT_GT(clocks, 0);

    // Without a corner: the worse transition in the first corner, whatever
    // corner is current.
    TDB_NETLIST edges;
    TDB_CORNER* c0 = edges.add_corner("slow");
    TDB_CORNER* c1 = edges.add_corner("fast");
    TDB_EDGE* e = edges.create_edge_internal(edges.create_node("a", 0), edges.create_node("b", 0),
                                             TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB);
    e->set_4_delays(100, 40, 120, 30, c0);
    e->set_4_delays(10, 4, 12, 3, c1);
    edges.set_current_corner(c1);
    EXPECT_EQ(e->get_delay(TDB_MAX), 120);
    EXPECT_EQ(e->get_delay(TDB_MIN), 30);
    EXPECT_EQ(nl.get_ic_edge_to_iterm(nullptr), nullptr);
}

// A term's net name reads back as set, whether it is its atom's name (kept
// once, with the atom) or another one, set from a string or from a view.
TEST(HostAtomQueries, NetNamesReadBackAsSet)
{
    CDB_ATOM_NETLIST nl;
    CDB_ATOM_NODE* a = nl.create_atom(CDB_ATOM_KIND_LUT, "top|a");
    CDB_ATOM_OTERM* o = nl.add_oterm(a, DB_OPORT_COMBOUT, 0, "out");
    CDB_ATOM_OTERM orphan(nullptr, DB_OPORT_COMBOUT, 0, "out");
    EXPECT_EQ(o->get_net_name(), "");
    for (const bool view : {false, true})
        for (const char* name : {"top|a", "n1", "n2", "top|a", "", "top|a|x", "top|a"}) {
            SCOPED_TRACE(std::string(name) + (view ? " (view)" : ""));
            for (CDB_ATOM_OTERM* t : {o, &orphan}) {
                if (view)
                    t->set_net_name_text(std::string_view(name));
                else
                    t->set_net_name(name);
                EXPECT_EQ(t->get_net_name(), name);
            }
        }
}

// Atoms and terms live in chunked stores: addresses stay while the netlist
// grows past many chunks, with room reserved (a little or megabytes) or
// not, and everything a netlist holds (black boxes included) goes with it.
TEST(HostAtomQueries, AtomsAndTermsKeepTheirAddressesAsTheNetlistGrows)
{
    const long boxes_before = cdb_live_blackbox_count();
    {
        CDB_ATOM_NETLIST nl;
        struct MADE
        {
            CDB_ATOM_NODE* atom;
            std::vector<CDB_ATOM_ITERM*> in;
            CDB_ATOM_OTERM* out;
        };
        std::vector<MADE> made;
        for (int i = 0; i < 3000; ++i) {
            if (i == 1000) nl.reserve(500, 2000, 500);
            if (i == 2000) nl.reserve(40000, 120000, 40000);  // chunks of megabytes
            MADE m;
            m.atom = nl.create_atom(CDB_ATOM_KIND_LUT, "a" + std::to_string(i));
            if (i % 2 == 0) CDB_ATOM_NETLIST::reserve_terms(m.atom, 3, 1);
            for (int k = 0; k < 3; ++k) m.in.push_back(nl.add_iterm(m.atom, DB_IPORT_DATAIN + k, 0, "in"));
            m.out = nl.add_oterm(m.atom, DB_OPORT_COMBOUT, 0, "out");
            m.out->set_net_name(i % 3 == 0 ? m.atom->get_string_hpath() : "n" + std::to_string(i));
            if (i > 0) nl.connect(made.back().out, m.in[0]);
            made.push_back(m);
        }
        CDB_ATOM_BLACKBOX* box = nl.create_blackbox("box");
        box->get_child_netlist()->create_atom(CDB_ATOM_KIND_FF, "box|f");
        ASSERT_TRUE(nl.delete_atom(made[7].atom));
        EXPECT_EQ(cdb_live_blackbox_count(), boxes_before + 1);
        for (size_t i = 0; i < made.size(); ++i) {
            const MADE& m = made[i];
            SCOPED_TRACE(i);
            EXPECT_EQ(nl.get_atom(m.atom->get_id()), i == 7 ? nullptr : m.atom);
            ASSERT_EQ(m.atom->iterms().size(), 3u);
            for (int k = 0; k < 3; ++k) {
                EXPECT_EQ(m.atom->iterms()[static_cast<size_t>(k)].get(), m.in[static_cast<size_t>(k)]);
                EXPECT_EQ(m.in[static_cast<size_t>(k)]->get_my_node(), m.atom);
                EXPECT_EQ(m.in[static_cast<size_t>(k)]->get_uid(), static_cast<int>(3 * i) + k);
            }
            EXPECT_EQ(m.atom->oterms()[0].get(), m.out);
            EXPECT_EQ(m.out->get_uid(), static_cast<int>(i));
            EXPECT_EQ(m.out->get_net_name(), i % 3 == 0 ? m.atom->get_string_hpath() : "n" + std::to_string(i));
            const bool linked = i > 0 && i != 7 && i != 8;  // the deleted atom's connections are gone
            EXPECT_EQ(m.in[0]->get_source(), linked ? made[i - 1].out : nullptr);
        }
    }
    EXPECT_EQ(cdb_live_blackbox_count(), boxes_before);
}

// Term lists grow one term at a time, in turns over atoms of every size
// (small ones share pages, large ones do not), and keep their terms in
// creation order; deleting an atom leaves the others' lists alone.
TEST(HostAtomQueries, TermListsGrowingInTurnsKeepTheirTerms)
{
    CDB_ATOM_NETLIST nl;
    struct CASE
    {
        size_t in = 0, out = 0;
        std::vector<CDB_ATOM_ITERM*> made_in;
        std::vector<CDB_ATOM_OTERM*> made_out;
        CDB_ATOM_NODE* atom = nullptr;
    };
    const std::pair<size_t, size_t> sizes[] = {{0, 1},  {1, 0},    {3, 1}, {6, 2},  {63, 1},
                                               {64, 1}, {100, 40}, {2, 1}, {300, 3}};
    std::vector<CASE> cases;
    for (const auto& size : sizes) {
        cases.emplace_back();
        cases.back().in = size.first;
        cases.back().out = size.second;
    }
    for (size_t i = 0; i < cases.size(); ++i)
        cases[i].atom = nl.create_atom(CDB_ATOM_KIND_RAM, "a" + std::to_string(i));
    for (size_t round = 0; round < 300; ++round)
        for (CASE& c : cases) {
            if (c.made_in.size() < c.in)
                c.made_in.push_back(nl.add_iterm(c.atom, DB_IPORT_DATA, static_cast<int>(round), "d"));
            if (c.made_out.size() < c.out) c.made_out.push_back(nl.add_oterm(c.atom, DB_OPORT_DATAOUT_A, 0, "q"));
        }
    const auto check = [&](size_t skip) {
        for (size_t i = 0; i < cases.size(); ++i) {
            if (i == skip) continue;
            const CASE& c = cases[i];
            SCOPED_TRACE(i);
            ASSERT_EQ(c.atom->iterms().size(), c.in);
            ASSERT_EQ(c.atom->oterms().size(), c.out);
            for (size_t k = 0; k < c.in; ++k) EXPECT_EQ(c.atom->iterms()[k].get(), c.made_in[k]);
            for (size_t k = 0; k < c.out; ++k) EXPECT_EQ(c.atom->oterms()[k].get(), c.made_out[k]);
        }
    };
    check(cases.size());
    ASSERT_TRUE(nl.delete_atom(cases[3].atom));
    CDB_ATOM_NODE* late = nl.create_atom(CDB_ATOM_KIND_LUT, "late");
    for (int k = 0; k < 5; ++k) nl.add_iterm(late, DB_IPORT_DATAIN + k, 0, "in");
    check(3);
    EXPECT_EQ(late->iterms().size(), 5u);
}

// Atom and term fields are kept narrow, rare ones out of the record, covers
// shared: each reads back as set, at the ends of its range.
TEST(HostAtomQueries, FieldsReadBackAsSetAtTheEndsOfTheirRanges)
{
    CDB_ATOM_NETLIST nl;
    CDB_ATOM_NODE* a = nl.create_atom(CDB_ATOM_KIND_DSP, "a");
    CDB_ATOM_NODE* b = nl.create_atom(CDB_ATOM_KIND_LUT, "b");
    CDB_ATOM_NODE* c = nl.create_atom(CDB_ATOM_KIND_LUT, "c");
    EXPECT_EQ(a->get_kind(), CDB_ATOM_KIND_DSP);
    EXPECT_EQ(b->get_element_kind(), 0);
    EXPECT_EQ(b->powers_up(), CDB_POWER_UP_UNKNOWN);
    EXPECT_TRUE(b->get_cover().empty());
    for (int kind : {392, 401, 643, 0}) {
        a->set_element_kind(kind);
        EXPECT_EQ(a->get_element_kind(), kind);
    }
    for (int p : {CDB_POWER_UP_LOW, CDB_POWER_UP_HIGH, CDB_POWER_UP_DONT_CARE, CDB_POWER_UP_UNKNOWN}) {
        a->set_powers_up(p);
        EXPECT_EQ(a->powers_up(), p);
    }
    for (unsigned short type : {0, 248, 1000, 65535}) {
        a->set_atom_type(type);
        EXPECT_EQ(a->get_atom_type(), type);
    }
    a->set_trait(CDB_ATOM_TRAIT_PERIPHERY_FF, true);
    a->set_trait(CDB_ATOM_TRAIT_LUTRAM, true);
    EXPECT_TRUE(a->has_trait(CDB_ATOM_TRAIT_PERIPHERY_FF) && a->has_trait(CDB_ATOM_TRAIT_LUTRAM));
    EXPECT_FALSE(a->has_trait(CDB_ATOM_TRAIT_SCM));
    a->set_cmp_generated(true);
    // The clock inversion is the clock term's inverted flag; without the
    // term there is none.
    a->set_clock_inverted(true);
    EXPECT_FALSE(a->is_clock_inverted());
    CDB_ATOM_ITERM* clk = nl.add_iterm(a, DB_IPORT_CLK, 0, "clk");
    a->set_clock_inverted(true);
    EXPECT_TRUE(clk->is_inverted());
    a->set_modifiable(false);
    EXPECT_TRUE(a->is_cmp_generated() && a->is_clock_inverted() && !a->is_modifiable());
    EXPECT_TRUE(b->is_modifiable() && !b->is_cmp_generated() && !b->is_clock_inverted());

    // Bit legality: every bit legal until the host says otherwise.
    EXPECT_TRUE(b->bit_is_legal(0) && b->bit_is_legal(63) && !b->bit_is_legal(64));
    b->set_bit_legal(63, true);
    b->set_bit_legal(5, false);
    EXPECT_TRUE(b->bit_is_legal(63) && !b->bit_is_legal(5) && b->bit_is_legal(4));
    b->set_bit_legal(5, true);
    EXPECT_TRUE(b->bit_is_legal(5));

    // Equal covers are one; a changed cover is the atom's alone.
    b->set_cover({"1- 1", "-1 1"});
    c->set_cover({"1- 1", "-1 1"});
    EXPECT_EQ(&b->get_cover(), &c->get_cover());
    c->set_cover({"11 1"});
    EXPECT_EQ(b->get_cover(), (std::vector<std::string>{"1- 1", "-1 1"}));
    EXPECT_EQ(c->get_cover(), (std::vector<std::string>{"11 1"}));
    c->set_cover({});
    EXPECT_TRUE(c->get_cover().empty());

    // Terms: port types and uses in 16 bits, flags side by side.
    CDB_ATOM_ITERM* in = nl.add_iterm(a, DB_IPORT_MAX, 70000, "in");
    CDB_ATOM_OTERM* out = nl.add_oterm(a, -1, 0, "out");
    EXPECT_EQ(in->get_port_type(), DB_IPORT_MAX);
    EXPECT_EQ(in->get_index(), 70000);
    EXPECT_EQ(out->get_port_type(), -1);
    EXPECT_TRUE(in->is_used_as(DB_IPORT_MAX));
    in->set_usage(DB_IPORT_LM_B3);
    out->set_usage(DB_OPORT_LM_COMBOUT0);
    EXPECT_TRUE(in->is_used_as(DB_IPORT_LM_B3));
    EXPECT_EQ(out->get_any_usage_as(), DB_OPORT_LM_COMBOUT0);
    in->set_global_kind(31);
    in->set_state_byte(0xFF);
    in->set_direct_connection(true);
    EXPECT_EQ(in->get_global_kind(), 31);
    EXPECT_EQ(in->get_state_byte(), 0xFF);
    EXPECT_TRUE(in->is_direct_connection() && !in->is_inverted() && !in->is_connected());
    nl.tie_to_constant(in, false);
    EXPECT_TRUE(in->is_logical_gnd());
    EXPECT_EQ(in->get_global_kind(), 31);
    EXPECT_EQ(in->get_state_byte(), 0xFF);
    in->set_connection_state(0);
    EXPECT_EQ(in->get_state_byte(), 0xE0);
    EXPECT_EQ(in->get_global_kind(), 31);
    for (int type : {0x8000, -0x8001})
        EXPECT_EQ(internal_error_text([&] { nl.add_iterm(b, type, 0, "x"); }),
                  "port_type >= -0x8000 && port_type <= 0x7FFF");
}

// A hierarchy port's boundary pairs an input and an output term of its atom,
// whichever of the atom's terms they are; deleting the atom drops the pair.
TEST(HostAtomQueries, HierarchyBoundaryPairsTermsOfThePortAtom)
{
    CDB_ATOM_NETLIST nl;
    CDB_ATOM_NODE* drv = nl.create_atom(CDB_ATOM_KIND_LUT, "drv");
    CDB_ATOM_OTERM* d = nl.add_oterm(drv, DB_OPORT_COMBOUT, 0, "out");
    CDB_ATOM_NODE* port = nl.create_atom(CDB_ATOM_KIND_INPUT, "p");
    std::vector<CDB_ATOM_ITERM*> ins;
    std::vector<CDB_ATOM_OTERM*> outs;
    for (int i = 0; i < 3; ++i) {
        ins.push_back(nl.add_iterm(port, DB_IPORT_PADIN, i, "i"));
        outs.push_back(nl.add_oterm(port, DB_OPORT_COMBOUT, i, "o"));
    }
    CDB_ATOM_NODE* sink = nl.create_atom(CDB_ATOM_KIND_LUT, "s");
    CDB_ATOM_ITERM* s = nl.add_iterm(sink, DB_IPORT_DATAIN, 0, "in");
    nl.connect(d, ins[2]);
    nl.connect(outs[1], s);
    nl.set_hier_boundary(ins[2], outs[1]);
    EXPECT_EQ(cdb_hier_get_equivalent_oterm(ins[2]), outs[1]);
    EXPECT_EQ(cdb_hier_get_equivalent_iterm(outs[1]), ins[2]);
    for (int i : {0, 1}) EXPECT_EQ(cdb_hier_get_equivalent_oterm(ins[static_cast<size_t>(i)]), nullptr);
    for (int i : {0, 2}) EXPECT_EQ(cdb_hier_get_equivalent_iterm(outs[static_cast<size_t>(i)]), nullptr);
    EXPECT_EQ(s->get_source(CDB_TRAVERSE::FLATTEN), d);
    EXPECT_EQ(s->get_source(), outs[1]);
    ASSERT_TRUE(nl.delete_atom(port));
    EXPECT_EQ(cdb_hier_get_equivalent_oterm(ins[2]), nullptr);
    EXPECT_EQ(cdb_hier_get_equivalent_iterm(outs[1]), nullptr);
    EXPECT_EQ(s->get_source(CDB_TRAVERSE::FLATTEN), nullptr);
}
