// The cycle simulator, and the atom netlist a retiming edits behaving cycle by
// cycle like the original design.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "host/cut/cut_atom_util.h"
#include "host/design/design_session.h"
#include "rtm/config/rtm_misc.h"
#include "rtm/resolution/rtm_atom_mgr.h"
#include "tests/support/rtm_test_cycle_sim.h"
#include "tests/support/rtm_test_equivalence.h"
#include "tests/support/rtm_test_group_design.h"
#include "tests/support/rtm_test_ram_design.h"
#include "tests/support/rtm_test_resolution_round.h"
#include "tests/support/rtm_test_run_state.h"
#include "tests/support/rtm_test_scoped_setting.h"

namespace {

// y = p ^ q with p <= a (power-up 1) and q <= p (power-up 0); z is constant 1.
const char* const s_shift_blif = R"(.model shift
.inputs a clk
.outputs y z
.latch a p re clk 1
.latch p q re clk 0
.names p q y
10 1
01 1
.names z
1
.end
)";

const char* const s_latch_blif = R"(.model lat
.inputs a clk
.outputs y
.latch a y ah clk 0
.end
)";

std::unique_ptr<DESIGN_SESSION> l_blif_session(const std::string& tag, const char* blif)
{
    const std::string path = testing::TempDir() + "rtm_cycle_sim_" + tag + "_" + std::to_string(::getpid()) + ".blif";
    std::unique_ptr<DESIGN_SESSION> s = rtm_test_blif_session(path, blif);
    std::remove(path.c_str());
    return s;
}

TEST(RtmCycleSim, FollowsPowerUpsRegistersAndCovers)
{
    std::unique_ptr<DESIGN_SESSION> s = l_blif_session("shift", s_shift_blif);
    RTM_TEST_CYCLE_SIM sim(*s->design().atoms);
    ASSERT_EQ(sim.error(), "");
    ASSERT_EQ(sim.output_names(), (std::vector<std::string>{"y~out", "z~out"}));
    // The inputs as drawn: port "a" before "clk", one bit each per cycle.
    std::mt19937 rng(7);
    std::vector<int> a;
    for (int c = 0; c < 20; ++c) {
        a.push_back(static_cast<int>(rng() & 1u));
        rng();
    }
    const std::vector<std::vector<int>> out = sim.run(20, 7);
    ASSERT_EQ(out.size(), 20u);
    int p = 1, q = 0;
    for (int c = 0; c < 20; ++c) {
        EXPECT_EQ(out[static_cast<size_t>(c)], (std::vector<int>{p ^ q, 1})) << c;
        q = p;
        p = a[static_cast<size_t>(c)];
    }
}

// The importer refuses RAMs of such pins; the netlist is edited after it.
TEST(RtmCycleSim, RefusesWhatItDoesNotSimulate)
{
    const char* const ram_blif =
        ".model r\n.inputs a clk\n.outputs o\n.subckt single_port_ram clk=clk we=a addr[0]=a data[0]=a out[0]=o\n"
        ".end\n";
    struct CASE
    {
        const char* tag;
        const char* blif;
        std::function<void(CDB_ATOM_NETLIST&, CDB_ATOM_NODE*)> edit;
        const char* error;
    };
    const CASE cases[] = {
        {"latch", s_latch_blif, nullptr, "atom y is not simulated"},
        {"ram_no_clock", ram_blif,
         [](CDB_ATOM_NETLIST& atoms, CDB_ATOM_NODE* ram) {
             for (const auto& t : ram->iterms())
                 if (t->get_port_name() == "clk") atoms.disconnect(t.get());
         },
         "atom single_port_ram_0 is a RAM without a clock"},
        {"ram_two_enables", ram_blif,
         [](CDB_ATOM_NETLIST& atoms, CDB_ATOM_NODE* ram) { atoms.add_iterm(ram, DB_IPORT_WE, 1, "we[1]"); },
         "atom single_port_ram_0 has a RAM port wider than simulated"},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.tag);
        std::unique_ptr<DESIGN_SESSION> s = l_blif_session(c.tag, c.blif);
        CDB_ATOM_NETLIST& atoms = *s->design().atoms;
        if (c.edit) {
            CDB_ATOM_NODE* ram = nullptr;
            for (CDB_ATOM_NODE* a : atoms.nodes())
                if (a->get_kind() == CDB_ATOM_KIND_RAM) ram = a;
            ASSERT_NE(ram, nullptr);
            c.edit(atoms, ram);
        }
        RTM_TEST_CYCLE_SIM sim(atoms);
        EXPECT_EQ(sim.error(), c.error);
        EXPECT_TRUE(sim.run(5, 1).empty());
    }
}

// Pins straight from the input ports to the RAM and from the RAM to the
// output ports: the RAM's own registers are the only ones.
const char* const s_single_port_blif = R"(.model sp
.inputs clk a d w
.outputs o
.subckt single_port_ram clk=clk we=w addr[0]=a data[0]=d out[0]=o
.end
)";

const char* const s_dual_port_blif = R"(.model dp
.inputs clk a1 a2 d1 d2 w1 w2
.outputs o1 o2
.subckt dual_port_ram clk=clk addr1[0]=a1 addr2[0]=a2 data1[0]=d1 data2[0]=d2 we1=w1 we2=w2 out1[0]=o1 out2[0]=o2
.end
)";

// A read shows two cycles after its address; a read during a write to the
// same address gives the old word; of two writes to one address, port 2's
// stays. Rows: inputs (name order, clk left at 0), then the outputs seen.
TEST(RtmCycleSim, RamReadsWritesAndReadsDuringAWrite)
{
    struct CASE
    {
        const char* tag;
        const char* blif;
        std::vector<std::string> inputs;
        std::vector<std::vector<int>> in, out;
    };
    const std::vector<CASE> cases = {
        {"sp",
         s_single_port_blif,
         {"a", "clk", "d", "w"},
         {
             {0, 0, 1, 1},  // write 1 to 0, reading the old 0
             {0, 0, 0, 0},  // read 0
             {1, 0, 1, 1},  // write 1 to 1
             {1, 0, 0, 1},  // write 0 to 1, reading the old 1
             {0, 0, 0, 0},
             {1, 0, 0, 0},
             {0, 0, 0, 0},
             {0, 0, 0, 0},
         },
         {{0}, {0}, {0}, {1}, {0}, {1}, {1}, {0}}},
        {"dp",
         s_dual_port_blif,
         {"a1", "a2", "clk", "d1", "d2", "w1", "w2"},
         {
             {0, 0, 0, 1, 0, 1, 0},  // port 1 writes 1 to 0
             {0, 0, 0, 0, 0, 0, 1},  // port 2 writes 0 to 0, both read 0
             {1, 1, 0, 1, 0, 1, 1},  // both write to 1: port 1 a 1, port 2 a 0
             {0, 1, 0, 0, 0, 0, 0},
             {1, 0, 0, 0, 0, 0, 0},
             {0, 0, 0, 0, 0, 0, 0},
             {0, 0, 0, 0, 0, 0, 0},
         },
         {{0, 0}, {0, 0}, {0, 0}, {1, 1}, {0, 0}, {0, 0}, {0, 0}}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.tag);
        std::unique_ptr<DESIGN_SESSION> s = l_blif_session(c.tag, c.blif);
        RTM_TEST_CYCLE_SIM sim(*s->design().atoms);
        ASSERT_EQ(sim.error(), "");
        ASSERT_EQ(sim.input_names(), c.inputs);
        EXPECT_EQ(sim.run(c.in), c.out);
    }
}

// From an unknown start: an X register value shows on an output until known
// inputs displace it, a controlling input masks it, and a cover whose value
// does not depend on the X input stays known (exact, not row by row). A RAM
// written at an X address keeps the words where the data agrees with them.
TEST(RtmCycleSim, UnknownStartPropagatesXAndMasksIt)
{
    constexpr int X = RTM_TEST_CYCLE_SIM::X;
    struct CASE
    {
        const char* tag;
        const char* blif;
        std::vector<std::vector<int>> in, out;
    };
    const std::vector<CASE> cases = {
        // y = p ^ a, p <= a.
        {"xor",
         ".model x\n.inputs a clk\n.outputs y\n.latch a p re clk 0\n.names p a y\n10 1\n01 1\n.end\n",
         {{1, 0}, {0, 0}, {1, 0}},
         {{X}, {1}, {1}}},
        // p holds its X; y = p & a, z = (p & a) | (!p & a).
        {"mask",
         ".model m\n.inputs a clk\n.outputs y z\n.latch p p re clk 0\n.names p a y\n11 1\n"
         ".names p a z\n11 1\n01 1\n.end\n",
         {{0, 0}, {1, 0}, {0, 0}},
         {{0, 0}, {X, 1}, {0, 0}}},
        // Writes every cycle to address p | a (X when a is 0) with data d; a
        // read shows two cycles after its address. A 0 written at X leaves
        // the words 0 (cycle 3 reads 0 at 1); then 1 at 1, and a read at X
        // sees 0 or 1; a 1 written at X leaves word 1 at 1 and word 0 X.
        {"ram",
         ".model r\n.inputs a clk d\n.outputs o\n.latch p p re clk 0\n.names p a q\n1- 1\n-1 1\n.names one\n1\n"
         ".subckt single_port_ram clk=clk we=one addr[0]=q data[0]=d out[0]=o\n.end\n",
         {{0, 0, 0}, {1, 0, 1}, {0, 0, 1}, {1, 0, 1}, {0, 0, 1}, {1, 0, 1}, {1, 0, 1}},
         {{0}, {0}, {0}, {0}, {X}, {1}, {X}}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.tag);
        std::unique_ptr<DESIGN_SESSION> s = l_blif_session(c.tag, c.blif);
        RTM_TEST_CYCLE_SIM sim(*s->design().atoms);
        ASSERT_EQ(sim.error(), "");
        EXPECT_EQ(sim.run(c.in, RTM_TEST_CYCLE_SIM::FROM_UNKNOWN), c.out);
    }
}

// Against a reference from power-up, an unknown start compares the bits it
// knows: another power-up is no difference, other logic is.
TEST(RtmCycleSim, UnknownStartComparesTheKnownBits)
{
    const auto blif = [](const char* latch_in, int init) {
        return std::string(".model c\n.inputs a clk\n.outputs y\n.latch ") + latch_in + " y re clk " +
               std::to_string(init) + "\n.names a n\n0 1\n.end\n";
    };
    std::unique_ptr<DESIGN_SESSION> ref = l_blif_session("ref", blif("a", 0).c_str());
    std::unique_ptr<DESIGN_SESSION> high = l_blif_session("high", blif("a", 1).c_str());
    std::unique_ptr<DESIGN_SESSION> inverted = l_blif_session("inverted", blif("n", 0).c_str());
    const RTM_TEST_REFERENCE_CYCLES expected(*ref->design().atoms, 30, 3);
    EXPECT_FALSE(expected.same_as(*high->design().atoms));
    const RTM_TEST_COMPARISON same = expected.compare(*high->design().atoms, RTM_TEST_CYCLE_SIM::FROM_UNKNOWN);
    EXPECT_EQ(same.kind, RTM_TEST_COMPARISON::SAME) << same.message;
    EXPECT_EQ(same.compared, 29u);
    EXPECT_EQ(same.bits, 30u);
    const RTM_TEST_COMPARISON differs =
        expected.compare(*inverted->design().atoms, RTM_TEST_CYCLE_SIM::FROM_UNKNOWN);
    EXPECT_EQ(differs.kind, RTM_TEST_COMPARISON::DIFFERENT);
    EXPECT_EQ(differs.message.rfind("cycle 1, output y~out: ", 0), 0u) << differs.message;
}

// The generated design: a word written shows on the outputs after its
// registers, and the whole design starts from its mixed power-ups.
TEST(RtmCycleSim, GeneratedRamDesignIsSimulated)
{
    const std::string blif = rtm_test_ram_design_blif(2, 2, 3);
    EXPECT_NE(blif.find(".subckt single_port_ram"), std::string::npos);
    EXPECT_NE(blif.find(" re clk 0\n"), std::string::npos);
    EXPECT_NE(blif.find(" re clk 1\n"), std::string::npos);
    std::unique_ptr<DESIGN_SESSION> s = l_blif_session("ram_design", blif.c_str());
    RTM_TEST_CYCLE_SIM sim(*s->design().atoms);
    ASSERT_EQ(sim.error(), "");
    const std::vector<std::vector<int>> out = sim.run(300, 99);
    ASSERT_EQ(out.size(), 300u);
    // The same seed gives the same cycles; another seed other ones.
    EXPECT_EQ(sim.run(300, 99), out);
    EXPECT_NE(sim.run(300, 100), out);
    // Not stuck: every output takes both values.
    for (size_t k = 0; k < sim.output_names().size(); ++k) {
        int ones = 0;
        for (const std::vector<int>& row : out) ones += row[k];
        EXPECT_GT(ones, 0) << sim.output_names()[k];
        EXPECT_LT(ones, 300) << sim.output_names()[k];
    }
}

// The simulator's RAM follows the clocking mode the engine gives the
// stand-in's RAMs: one clock, no mode joining two clock domains.
TEST(RtmCycleSim, StandInRamHasNoDualClockMode)
{
    const std::string blif = rtm_test_ram_design_blif(2, 2, 3);
    RTM_TEST_RESOLUTION_RUN run("ram_mode", blif.c_str());
    const CDB_ATOM_NODE* ram = nullptr;
    for (const CDB_ATOM_NODE* a : run.session().design().atoms->nodes())
        if (a->is_ram()) ram = a;
    ASSERT_NE(ram, nullptr);
    EXPECT_FALSE(CUT_DRIX_UTIL::is_dual_clock_ram(ram));
    EXPECT_EQ(rtm_get_ram_mode(ram, run.session().timing().netlist.get(), run.slots()), RTM_RAM_MODE_UNSUPPORTED);
}

// The `skip`-th node of the graph with inputs and outputs whose every input
// edge holds a register it may give up and every output edge has room for one more: a
// forward move across it keeps the ports' timing. RDG_INVALID_EDGE_ID when
// there is none.
unsigned int l_forward_node(RTM_TEST_RESOLUTION_ROUND& round, int skip)
{
    const RTM_DUAL_GRAPH& g = round.m_run.graph();
    for (unsigned int n = 0; n < g.get_num_nodes(); ++n) {
        const std::vector<unsigned int> in = round.m_run.node_edges(n, true);
        const std::vector<unsigned int> out = round.m_run.node_edges(n, false);
        bool fits = !in.empty() && !out.empty();
        for (unsigned int e : in)
            fits = fits && g.get_edge(e).get_reg_count() > g.get_edge(e).get_reg_min() && round.src(e) != n;
        for (unsigned int e : out)
            fits = fits && g.get_edge(e).get_reg_capacity() > g.get_edge(e).get_reg_count() && round.dst(e) != n;
        if (fits && skip-- == 0) return n;
    }
    return RDG_INVALID_EDGE_ID;
}

// A forward move of one register across a node, applied through the
// resolution and the atom manager: the edited atom netlist gives the
// original design's outputs on every cycle of the same random inputs, and so
// do its design file read back and its BLIF imported again.
TEST(RtmAtomMgrEquivalence, ForwardMovesKeepEveryCycleOfTheOutputs)
{
    const std::string ram_blif = rtm_test_ram_design_blif(3, 2, 11);
    struct DESIGN_CASE
    {
        const char* name;
        const char* blif;  // null: the bundled example
        int min_moves;
    };
    // s27 offers no such node; s298 and s1196 one each; the RAM design one
    // per LUT between its first stage and the RAM (three are tried).
    const DESIGN_CASE designs[] = {
        {"s27", nullptr, 0}, {"s298", nullptr, 1}, {"s1196", nullptr, 1}, {"ram_design", ram_blif.c_str(), 3}};
    for (const DESIGN_CASE& d : designs) {
        std::unique_ptr<DESIGN_SESSION> original =
            d.blif == nullptr ? rtm_test_example_session(d.name) : l_blif_session(d.name, d.blif);
        RTM_TEST_CYCLE_SIM before(*original->design().atoms);
        ASSERT_EQ(before.error(), "") << d.name;
        const std::vector<std::vector<int>> expected = before.run(300, 12345);
        int moves = 0;
        for (int skip = 0; skip < 3; ++skip) {
            SCOPED_TRACE(std::string(d.name) + " candidate " + std::to_string(skip));
            RTM_TEST_RESOLUTION_ROUND round(d.name, d.blif, 1000, true);
            const unsigned int node = l_forward_node(round, skip);
            if (node == RDG_INVALID_EDGE_ID) break;
            ++moves;
            round.lag(node, 1);
            round.open(true);
            round.m_res->apply();
            round.expect_counts_of_increment();
            round.m_res->fill_in_atom_convert_info();
            RTM_ATOM_MGR& mgr = *round.m_run.state().atom_mgr();
            mgr.apply_changes_to_atom_netlist(nullptr);
            EXPECT_FALSE(mgr.get_new_atoms().empty() && mgr.get_modified_atoms().empty());

            RTM_TEST_CYCLE_SIM after(*round.m_run.session().design().atoms);
            ASSERT_EQ(after.error(), "");
            ASSERT_EQ(after.output_names(), before.output_names());
            const std::vector<std::vector<int>> got = after.run(300, 12345);
            ASSERT_EQ(got.size(), expected.size());
            for (size_t c = 0; c < got.size(); ++c) ASSERT_EQ(got[c], expected[c]) << "cycle " << c;
            rtm_test_expect_equivalent_forms(*original->design().atoms, round.m_run.session().design(),
                                             std::string(d.name) + "_moved", 300, 12345);
        }
        EXPECT_GE(moves, d.min_moves) << d.name;
    }
}

// p and q power up apart and feed the OR x, so a register moved forward
// across it powers up high; v powers up low behind the inverter sn, so a
// register moved backward across it powers up high too (registers in routing
// elements power up high on this device). c's chain of inverters f1 .. f16
// fills logic blocks when placed in file order, so that x and sn sit in other
// blocks than the registers next to them.
const char* const s_two_moves_blif = R"(.model two_moves
.inputs a b c clk
.outputs y w
.latch a a1 re clk 0
.latch b b1 re clk 0
.names a1 a2
0 1
.names b1 b2
0 1
.latch a2 p re clk 0
.latch b2 q re clk 1
.names p q x
1- 1
-1 1
.names c f1
0 1
.names f1 f2
0 1
.names f2 f3
0 1
.names f3 f4
0 1
.names f4 f5
0 1
.names f5 f6
0 1
.names f6 f7
0 1
.names x x2
0 1
.latch x2 s re clk 0
.names f7 f8
0 1
.names f8 f9
0 1
.names f9 f10
0 1
.names f10 f11
0 1
.names f11 f12
0 1
.names f12 f13
0 1
.names f13 f14
0 1
.names f14 f15
0 1
.names f15 f16
0 1
.names s sn
0 1
.latch sn v re clk 0
.names v vn
0 1
.latch vn o1 re clk 0
.names o1 y
1 1
.names f16 w
1 1
.end
)";

// Resolves the round's lags with the engine's power-up evaluator and applies
// them to the round's atom netlist.
void l_resolve_and_apply(RTM_TEST_RESOLUTION_ROUND& round)
{
    round.open(true);
    ASSERT_EQ(round.m_res->apply().status, RTM_RESOLUTION_SUCCESS);
    round.expect_counts_of_increment();
    round.m_res->fill_in_atom_convert_info();
    round.m_run.state().atom_mgr()->apply_changes_to_atom_netlist(nullptr);
}

// The flip-flop at `path`, null when there is none.
const CDB_ATOM_NODE* l_ff(const CDB_ATOM_NETLIST& atoms, const std::string& path)
{
    for (const CDB_ATOM_NODE* a : atoms.nodes(1))
        if (a->is_ff() && a->get_string_hpath() == path) return a;
    return nullptr;
}

// The two moves of the next test, on its design placed in file order.
void l_move_into_routing_elements(RTM_TEST_RESOLUTION_ROUND& round)
{
    const unsigned int forward = round.dst(round.edge("p"));
    ASSERT_EQ(round.dst(round.edge("q")), forward);
    round.lag(forward, 1);
    round.lag(round.src(round.edge("v")), -1);
    l_resolve_and_apply(round);
}

// A round on `design` as its design file reads back. The device read with it
// is the current one from then on.
std::unique_ptr<RTM_TEST_RESOLUTION_ROUND> l_round_on_written(const DESIGN& design, const std::string& tag)
{
    const std::string path = testing::TempDir() + "rtm_" + tag + "_" + std::to_string(::getpid()) + ".design.json";
    design_write_file(design, path);
    std::unique_ptr<DESIGN_SESSION> session = rtm_test_session(path);
    std::remove(path.c_str());
    return std::make_unique<RTM_TEST_RESOLUTION_ROUND>(std::move(session), 1000, true);
}

// One lag vector moves p and q forward across the OR x and v backward across
// the inverter sn; placed in file order, x and sn sit in other logic blocks
// than their neighbours, so each move puts its register into the routing
// element of the connection it lands on, with the power-up that keeps the
// first cycle. The edited atom netlist, its design file read back and its
// BLIF imported again give the original's outputs on every cycle.
//
// Read back from its design file, the edited design holds those registers as
// placed routing registers: moving v's register forward again demotes the
// one before sn (it goes) and makes v a register again, powering up low.
TEST(RtmAtomMgrEquivalence, MovesIntoRoutingElementsAndBack)
{
    std::unique_ptr<DESIGN_SESSION> original = l_blif_session("two_moves", s_two_moves_blif);
    const RTM_TEST_REFERENCE_CYCLES expected(*original->design().atoms, 300, 12345);

    RTM_TEST_RESOLUTION_ROUND round("two_moves", s_two_moves_blif, 1000, true, BLIF_PLACEMENT_FILE_ORDER);
    ASSERT_NO_FATAL_FAILURE(l_move_into_routing_elements(round));

    const CDB_ATOM_NETLIST& edited = *round.m_run.session().design().atoms;
    for (const char* moved : {"p", "q", "v"}) {
        const CDB_ATOM_NODE* ff = l_ff(edited, moved);
        EXPECT_TRUE(ff == nullptr || CUT_DRIX_UTIL::is_ff_bypassed(ff)) << moved;
    }
    // The new registers by the LUT that feeds them, with their power-ups.
    std::vector<std::pair<std::string, int>> made;
    for (const CDB_ATOM_NODE* a : round.m_run.state().atom_mgr()->get_new_atoms()) {
        ASSERT_TRUE(a->is_ff());
        EXPECT_EQ(a->get_element_kind(), 401) << a->get_string_hpath();
        const CDB_ATOM_ITERM* d = a->get_input_term_by_type(DB_IPORT_D);
        ASSERT_NE(d, nullptr);
        ASSERT_NE(d->get_source(1), nullptr);
        made.emplace_back(d->get_source(1)->get_my_node()->get_string_hpath(), a->powers_up());
    }
    std::sort(made.begin(), made.end());
    const std::vector<std::pair<std::string, int>> want{{"s", CDB_POWER_UP_HIGH}, {"x", CDB_POWER_UP_HIGH}};
    EXPECT_EQ(made, want);
    EXPECT_TRUE(expected.same_as(edited));
    rtm_test_expect_equivalent_forms(*original->design().atoms, round.m_run.session().design(), "two_moves", 300,
                                     12345);

    const std::unique_ptr<RTM_TEST_RESOLUTION_ROUND> written =
        l_round_on_written(round.m_run.session().design(), "two_moves_back");
    ASSERT_NE(written, nullptr);
    RTM_TEST_RESOLUTION_ROUND& back = *written;
    // A bypassed flip-flop's slot is kept by its ".comb" node.
    back.lag(back.src(back.edge("v~.comb")), 1);
    ASSERT_NO_FATAL_FAILURE(l_resolve_and_apply(back));
    const CDB_ATOM_NETLIST& restored = *back.m_run.session().design().atoms;
    EXPECT_TRUE(back.m_run.state().atom_mgr()->get_new_atoms().empty());
    const CDB_ATOM_NODE* v = l_ff(restored, "v");
    ASSERT_NE(v, nullptr);
    EXPECT_FALSE(CUT_DRIX_UTIL::is_ff_bypassed(v));
    EXPECT_EQ(v->powers_up(), CDB_POWER_UP_LOW);
    std::vector<std::string> routing_registers;
    for (const CDB_ATOM_NODE* a : restored.nodes(1))
        if (a->is_ff() && a->get_element_kind() == 401)
            routing_registers.push_back(
                a->get_input_term_by_type(DB_IPORT_D)->get_source(1)->get_my_node()->get_string_hpath());
    EXPECT_EQ(routing_registers, std::vector<std::string>{"x"});
    EXPECT_TRUE(expected.same_as(restored));
}

// With room for two registers in a routing element, a register moved into
// the element that already holds a placed one (x's, from the first round read
// back) keeps that register in its place and adds one below it, named after
// it, powering up high, and driving the sinks.
TEST(RtmAtomMgrEquivalence, PlacedRoutingRegisterKeepsItsPlaceAndTakesOneMoreBelow)
{
    std::unique_ptr<DESIGN_SESSION> original = l_blif_session("two_moves", s_two_moves_blif);
    const RTM_TEST_REFERENCE_CYCLES expected(*original->design().atoms, 300, 12345);
    RTM_TEST_RESOLUTION_ROUND round("two_moves", s_two_moves_blif, 1000, true, BLIF_PLACEMENT_FILE_ORDER);
    ASSERT_NO_FATAL_FAILURE(l_move_into_routing_elements(round));
    const CDB_ATOM_NODE* placed = nullptr;
    for (const CDB_ATOM_NODE* a : round.m_run.state().atom_mgr()->get_new_atoms())
        if (a->get_input_term_by_type(DB_IPORT_D)->get_source(1)->get_my_node()->get_string_hpath() == "x") placed = a;
    ASSERT_NE(placed, nullptr);
    const std::string placed_name = placed->get_string_hpath();

    const RTM_TEST_SCOPED_SETTING two_per_element("RTM_BASE_NUM_REG_PER_NODE", "2", true);
    const std::unique_ptr<RTM_TEST_RESOLUTION_ROUND> written =
        l_round_on_written(round.m_run.session().design(), "two_moves_keep");
    ASSERT_NE(written, nullptr);
    RTM_TEST_RESOLUTION_ROUND& again = *written;
    const unsigned int element = again.edge(placed_name);
    ASSERT_EQ(again.m_run.graph().get_edge(element).get_reg_capacity(), 2u);
    // s moves backward across x2 into x's element.
    again.lag(again.src(again.edge("s")), -1);
    ASSERT_NO_FATAL_FAILURE(l_resolve_and_apply(again));

    const CDB_ATOM_NETLIST& edited = *again.m_run.session().design().atoms;
    const CDB_ATOM_NODE* kept = l_ff(edited, placed_name);
    ASSERT_NE(kept, nullptr);
    const std::vector<CDB_ATOM_NODE*> made = again.m_run.state().atom_mgr()->get_new_atoms();
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0]->get_string_hpath(), placed_name + "EXTRA_0");
    EXPECT_EQ(made[0]->get_element_kind(), 401);
    EXPECT_EQ(made[0]->get_location_index(), kept->get_location_index());
    EXPECT_EQ(made[0]->powers_up(), CDB_POWER_UP_HIGH);
    EXPECT_EQ(made[0]->get_input_term_by_type(DB_IPORT_D)->get_source(1)->get_my_node(), kept);
    // It drives x2, which the placed register drove before.
    const CDB_ATOM_NODE* x2 = nullptr;
    for (const CDB_ATOM_NODE* a : edited.nodes(1))
        if (a->get_string_hpath() == "x2") x2 = a;
    ASSERT_NE(x2, nullptr);
    ASSERT_EQ(x2->iterms().size(), 1u);
    EXPECT_EQ(x2->iterms()[0]->get_source(1)->get_my_node(), made[0]);
    const CDB_ATOM_NODE* s = l_ff(edited, "s");
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(CUT_DRIX_UTIL::is_ff_bypassed(s));
    EXPECT_TRUE(expected.same_as(edited));
}

// The check sees a change of latency: q's group has no input edge, so its
// forward move adds a register on the way to the outputs.
TEST(RtmAtomMgrEquivalence, AddedLatencyChangesTheOutputs)
{
    const std::string blif = rtm_test_group_blif();
    RTM_TEST_RESOLUTION_ROUND round("closed_group", blif.c_str(), 1000, true, BLIF_PLACEMENT_FILE_ORDER);
    const std::vector<std::vector<int>> expected =
        RTM_TEST_CYCLE_SIM(*round.m_run.session().design().atoms).run(300, 12345);

    const unsigned int node = round.dst(round.edge("q"));
    for (unsigned int n : round.m_res->get_scc_node_list(round.m_run.graph().get_node(node))) round.lag(n, 1);
    round.open(true);
    round.m_res->apply();
    round.m_res->fill_in_atom_convert_info();
    round.m_run.state().atom_mgr()->apply_changes_to_atom_netlist(nullptr);
    ASSERT_EQ(round.m_run.state().atom_mgr()->get_new_atoms().size(), 1u);
    const std::vector<std::vector<int>> got = RTM_TEST_CYCLE_SIM(*round.m_run.session().design().atoms).run(300, 12345);
    ASSERT_EQ(got.size(), expected.size());
    EXPECT_NE(got, expected);
}

}  // namespace
