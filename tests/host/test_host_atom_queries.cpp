// Atom and timing-netlist queries: analytic-placement estimates, enabled
// flip-flops, output-term paths, net names, stable addresses of atoms and
// terms, the interconnect edge of an input term and an edge's delay without a
// corner.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "host/cdb/cdb_atom.h"
#include "host/cdb/cdb_atom_iter.h"
#include "host/cut/cut_atom_util.h"
#include "host/design/design.h"
#include "host/tdb/tdb_netlist.h"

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
// once, with the atom) or another one.
TEST(HostAtomQueries, NetNamesReadBackAsSet)
{
    CDB_ATOM_NETLIST nl;
    CDB_ATOM_NODE* a = nl.create_atom(CDB_ATOM_KIND_LUT, "top|a");
    CDB_ATOM_OTERM* o = nl.add_oterm(a, DB_OPORT_COMBOUT, 0, "out");
    CDB_ATOM_OTERM orphan(nullptr, DB_OPORT_COMBOUT, 0, "out");
    EXPECT_EQ(o->get_net_name(), "");
    for (const char* name : {"top|a", "n1", "n2", "top|a", "", "top|a|x"}) {
        SCOPED_TRACE(name);
        o->set_net_name(name);
        orphan.set_net_name(name);
        EXPECT_EQ(o->get_net_name(), name);
        EXPECT_EQ(orphan.get_net_name(), name);
    }
}

// Atoms and terms live in chunked stores: addresses stay while the netlist
// grows past many chunks, reserved room or not, and everything a netlist
// holds (black boxes included) goes with it.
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
