// The BLIF writer: what it writes reads back through the importer into the
// same atoms, connectivity, placement and timing; edited atoms (bypassed
// flip-flops, constants, unnamed nets) get their BLIF forms; atoms BLIF cannot
// express are refused with a message naming them.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "host/cdb/cdb_atom.h"
#include "host/design/design.h"
#include "host/fio/fio_temporaries.h"
#include "host/tdb/tdb_netlist.h"

namespace {

const std::string l_examples = std::string(RTM_SOURCE_DIR) + "/examples/iscas89/";

std::string l_temp(const std::string& name)
{
    return testing::TempDir() + "blifw_" + std::to_string(::getpid()) + "_" + name;
}

std::string l_write(const std::string& name, const std::string& text)
{
    const std::string path = l_temp(name);
    std::ofstream(path) << text;
    return path;
}

std::unique_ptr<DESIGN> l_import(const std::string& path) { return blif_import(path, BLIF_IMPORT_OPTIONS(), nullptr); }

// Every atom with its placement, power-up, cover and terms, each input with
// its driver (atom id and output) or its constant.
std::string l_netlist_text(const DESIGN& d)
{
    std::ostringstream s;
    for (const CDB_ATOM_NODE* a : d.atoms->nodes()) {
        s << a->get_id() << ' ' << a->get_kind() << ' ' << a->get_string_hpath() << " @" << a->get_location_index()
          << " pu" << a->powers_up() << (a->is_clock_inverted() ? " inv" : "") << '\n';
        for (const std::string& row : a->get_cover()) s << "  row " << row << '\n';
        for (const auto& t : a->iterms()) {
            s << "  in " << t->get_port_type() << ':' << t->get_index() << ' ' << t->get_port_name() << " <- ";
            if (const CDB_ATOM_OTERM* o = t->get_source())
                s << o->get_my_node()->get_id() << ':' << o->get_port_type() << ':' << o->get_index();
            else
                s << (t->is_connected() ? (t->is_logical_gnd() ? "gnd" : "vcc") : "open");
            s << '\n';
        }
        for (const auto& t : a->oterms())
            s << "  out " << t->get_port_type() << ':' << t->get_index() << ' ' << t->get_prim_port_name() << " = "
              << t->get_net_name() << '\n';
    }
    return s.str();
}

// Per corner and clock: setup and hold worst slacks and the shortest period.
std::string l_timing_text(const DESIGN& d)
{
    DESIGN_TIMING t = design_build_timing(d);
    std::vector<const TDB_CORNER*> corners;
    for (int i = 0; i < t.netlist->get_num_corners(); ++i) corners.push_back(t.netlist->get_corner(i));
    EXPECT_TRUE(t.engine->perform_analysis(STA_ANALYSIS_SETUP | STA_ANALYSIS_HOLD, corners));
    std::ostringstream s;
    for (const TDB_CORNER* c : corners)
        for (size_t k = 0; k < d.clocks.size(); ++k) {
            const STA_CLOCK_RESULT& setup =
                t.engine->get_clock_results(t.engine->find_analysis(STA_ANALYSIS_SETUP, c))[k];
            const STA_CLOCK_RESULT& hold =
                t.engine->get_clock_results(t.engine->find_analysis(STA_ANALYSIS_HOLD, c))[k];
            s << c->get_name() << ' ' << d.clocks[k].name << " setup " << setup.setup_wns << " hold " << hold.hold_wns
              << " period " << setup.min_period << '\n';
        }
    return s.str();
}

// The names a directive lists (continued lines joined), e.g. ".inputs".
std::vector<std::string> l_listed(const std::string& text, const std::string& directive)
{
    std::string joined = text;
    for (size_t at; (at = joined.find("\\\n")) != std::string::npos;) joined.replace(at, 2, " ");
    std::istringstream lines(joined);
    std::vector<std::string> names;
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string w;
        if (!(words >> w) || w != directive) continue;
        while (words >> w) names.push_back(w);
    }
    return names;
}

std::string l_read(const std::string& path)
{
    std::ifstream in(path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Writes the design, imports the text again and checks that both agree;
// returns the text.
std::string l_round_trip(const DESIGN& original, const std::string& name)
{
    const std::string path = l_temp(name + ".blif");
    blif_write_file(original, path);
    std::unique_ptr<DESIGN> again;
    EXPECT_NO_THROW(again = l_import(path)) << name;
    std::remove(path.c_str());
    if (again == nullptr) return std::string();
    EXPECT_EQ(l_netlist_text(*again), l_netlist_text(original)) << name;
    EXPECT_EQ(l_timing_text(*again), l_timing_text(original)) << name;
    // The written text is a fixed point.
    const std::string text = blif_write_text(original, path);
    EXPECT_EQ(blif_write_text(*again, path), text) << name;
    return text;
}

// Registers around a single-port and a dual-port RAM, power-ups 0 and 1, a
// falling-edge flip-flop, a latch, an undriven signal and a constant.
const char* const l_ram_design = ".model ramtest\n"
                                 ".inputs a b c clk\n"
                                 ".outputs o1 o2 q4\n"
                                 ".latch a qa re clk 0\n"
                                 ".latch b qb re clk 1\n"
                                 ".latch n1 qn re clk 1\n"
                                 ".names qa qb n1\n"
                                 "10 1\n"
                                 "01 1\n"
                                 ".subckt single_port_ram clk=clk we=qa addr[0]=qb addr[1]=qn data[0]=c out[0]=r0\n"
                                 ".latch r0 o1 re clk 0\n"
                                 ".subckt dual_port_ram addr1[0]=qa addr2[0]=qb clk=clk data1[0]=qn data2[0]=$false "
                                 "out1[0]=d1 out2[0]=d2 we1=qb we2=$false\n"
                                 ".names $false\n"
                                 ".names d1 d2 ghost o2\n"
                                 "1-1 1\n"
                                 ".latch d2 q3 fe clk 2\n"
                                 ".latch q3 q4 ah clk 3\n"
                                 ".end\n";

}  // namespace

TEST(HostBlifWrite, BundledExamplesReadBackTheSame)
{
    for (const char* example : {"s27", "s298", "s1196", "s5378", "s9234"}) {
        SCOPED_TRACE(example);
        std::unique_ptr<DESIGN> d = l_import(l_examples + example + ".blif");
        const std::string text = l_round_trip(*d, example);
        // The ports of the file: its latches' global clock stays undeclared.
        const std::string input = l_read(l_examples + example + ".blif");
        EXPECT_EQ(l_listed(text, ".inputs"), l_listed(input, ".inputs"));
        EXPECT_EQ(l_listed(text, ".outputs"), l_listed(input, ".outputs"));
        EXPECT_EQ(text.rfind(".model " + d->name + "\n.inputs ", 0), 0u) << text.substr(0, 80);
        EXPECT_NE(text.find("\n.latch "), std::string::npos);
        EXPECT_EQ(text.substr(text.size() - 5), ".end\n");
    }
}

TEST(HostBlifWrite, RamDesignReadsBackTheSame)
{
    const std::string path = l_write("ram.blif", l_ram_design);
    std::unique_ptr<DESIGN> d = l_import(path);
    std::remove(path.c_str());
    std::string text = l_round_trip(*d, "ram");
    // Long lines are continued.
    for (size_t at; (at = text.find(" \\\n")) != std::string::npos;) text.erase(at, 3);
    for (const char* line : {
             "\n.subckt single_port_ram clk=clk we=qa addr[0]=qb addr[1]=qn data[0]=c out[0]=r0\n",
             "\n.subckt dual_port_ram addr1[0]=qa addr2[0]=qb clk=clk data1[0]=qn data2[0]=$false we1=qb we2=$false "
             "out1[0]=d1 out2[0]=d2\n",
             "\n.latch a qa re clk 0\n",
             "\n.latch b qb re clk 1\n",
             "\n.latch d2 q3 fe clk 2\n",
             "\n.latch q3 q4 ah clk 3\n",
             // The undriven signal is the importer's constant, written where
             // the importer made it.
             "\n.names ghost\n.end\n",
         })
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
}

// The design file keeps inverted clocks and the undeclared global clock.
TEST(HostBlifWrite, DesignFileWritesTheBlifItsImportWrites)
{
    const std::string ram = l_write("ram.blif", l_ram_design);
    for (const std::string& blif : {l_examples + "s298.blif", ram}) {
        std::unique_ptr<DESIGN> d = l_import(blif);
        const std::string json = l_write("x.design.json", design_write_text(*d));
        std::unique_ptr<DESIGN> from_file = design_read_file(json);
        std::remove(json.c_str());
        EXPECT_EQ(blif_write_text(*from_file, "x.blif"), blif_write_text(*d, "x.blif")) << blif;
    }
    std::remove(ram.c_str());
}

// Atoms as the engine leaves them: a bypassed flip-flop, inputs tied to
// constants or left open, nets without or with clashing names.
TEST(HostBlifWrite, EditedAtomsGetTheirBlifForms)
{
    const std::string path = l_write("edit.blif", ".model edit\n.inputs a b clk\n.outputs q1 q2 y\n"
                                                  ".latch a q1 re clk 1\n.latch b q2 re clk 0\n"
                                                  ".names a b y\n11 1\n.end\n");
    std::unique_ptr<DESIGN> d = l_import(path);
    std::remove(path.c_str());
    CDB_ATOM_NETLIST& nl = *d->atoms;
    CDB_ATOM_NODE* q1 = nullptr;
    CDB_ATOM_NODE* q2 = nullptr;
    CDB_ATOM_NODE* y = nullptr;
    for (CDB_ATOM_NODE* a : nl.nodes()) {
        if (a->get_string_hpath() == "q1") q1 = a;
        if (a->get_string_hpath() == "q2") q2 = a;
        if (a->get_string_hpath() == "y") y = a;
    }
    ASSERT_TRUE(q1 != nullptr && q2 != nullptr && y != nullptr);
    q1->set_param("bypassed", "true");
    // q2's output net takes y's name: y, the later driver, gets "~1".
    q2->oterms()[0]->set_net_name("y");
    // A new LUT: one input tied high, one low, one open; no net name.
    CDB_ATOM_NODE* k = nl.create_atom(CDB_ATOM_KIND_LUT, "k");
    for (int i = 0; i < 3; ++i) nl.add_iterm(k, DB_IPORT_DATAIN + i, 0, "in[" + std::to_string(i) + "]");
    nl.tie_to_constant(k->iterms()[0].get(), true);
    nl.tie_to_constant(k->iterms()[1].get(), false);
    nl.add_oterm(k, DB_OPORT_COMBOUT, 0, "out");
    k->set_cover({"11- 1"});

    const std::string text = blif_write_text(*d, "edit.blif");
    // Output drivers take the outputs' names.
    for (const char* line :
         {".outputs q1 q2 y\n", "\n.names a q1\n1 1\n", "\n.latch b q2 re clk 0\n", "\n.names a b y\n11 1\n",
          "\n.names $const1 $const0 $const0 k\n11- 1\n", "\n.names $const0\n.names $const1\n1\n.end\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;

    // Read back, the bypassed flip-flop is a buffer and the constants are LUTs.
    const std::string again_path = l_write("edit_again.blif", text);
    std::unique_ptr<DESIGN> again = l_import(again_path);
    std::remove(again_path.c_str());
    EXPECT_EQ(again->atoms->num_atoms(), d->atoms->num_atoms() + 2);
    int buffers = 0;
    for (const CDB_ATOM_NODE* a : again->atoms->nodes()) buffers += a->get_string_hpath() == "q1" && a->is_lcell_comb();
    EXPECT_EQ(buffers, 1);
}

// The ports keep their names and order when other nets drive the outputs,
// as after retiming: an output's new driver takes its name, or a buffer
// drives it when the driver is an input or names another output; the nets
// that had the names give them up. Falling-edge registers on the undeclared
// global clock keep their edge, the clock staying undeclared.
TEST(HostBlifWrite, PortsKeepTheirNamesWhateverDrivesThem)
{
    const std::string path = l_write("ports.blif", ".model ports\n.inputs b a\n.outputs z y x w\n"
                                                   ".latch a q fe NIL 0\n.latch b r 1\n"
                                                   ".names q r z\n11 1\n.names q y\n0 1\n"
                                                   ".names r x\n1 1\n.names b w\n1 1\n.end\n");
    std::unique_ptr<DESIGN> d = l_import(path);
    std::remove(path.c_str());
    CDB_ATOM_NETLIST& nl = *d->atoms;
    auto atom = [&](const std::string& name) {
        for (CDB_ATOM_NODE* a : nl.nodes())
            if (a->get_string_hpath() == name) return a;
        ADD_FAILURE() << name;
        return static_cast<CDB_ATOM_NODE*>(nullptr);
    };
    auto reconnect = [&](const std::string& pad, CDB_ATOM_OTERM* driver) {
        CDB_ATOM_ITERM* t = atom(pad)->iterms()[0].get();
        nl.disconnect(t);
        nl.connect(driver, t);
    };
    // z from a new register with an engine-made name, y from x's driver, w
    // straight from input a.
    CDB_ATOM_NODE* moved = nl.create_atom(CDB_ATOM_KIND_FF, "z_49");
    nl.add_iterm(moved, DB_IPORT_D, 0, "d");
    nl.add_iterm(moved, DB_IPORT_CLK, 0, "clk");
    nl.add_oterm(moved, DB_OPORT_REG_OUT, 0, "q");
    nl.connect(atom("z")->oterms()[0].get(), moved->iterms()[0].get());
    nl.connect(atom("clk")->oterms()[0].get(), moved->iterms()[1].get());
    moved->set_clock_inverted(true);
    moved->set_powers_up(0);
    moved->oterms()[0]->set_net_name("z_49");
    reconnect("z~out", moved->oterms()[0].get());
    reconnect("y~out", atom("x")->oterms()[0].get());
    reconnect("w~out", atom("a")->oterms()[0].get());

    const std::string text = blif_write_text(*d, "ports.blif");
    EXPECT_EQ(l_listed(text, ".inputs"), (std::vector<std::string>{"b", "a"})) << text;
    EXPECT_EQ(l_listed(text, ".outputs"), (std::vector<std::string>{"z", "y", "x", "w"})) << text;
    for (const char* line :
         {"\n.latch a q fe NIL 0\n", "\n.latch b r 1\n", "\n.names q r z~1\n11 1\n", "\n.names q y~1\n0 1\n",
          "\n.latch z~1 z fe NIL 0\n", "\n.names x y\n1 1\n", "\n.names a w\n1 1\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    // Read back: the same ports, the moved register on the falling edge.
    const std::string again_path = l_write("ports_again.blif", text);
    std::unique_ptr<DESIGN> again = l_import(again_path);
    std::remove(again_path.c_str());
    int falling = 0;
    for (const CDB_ATOM_NODE* a : again->atoms->nodes()) falling += a->is_ff() && a->is_clock_inverted();
    EXPECT_EQ(falling, 2);
    EXPECT_EQ(blif_write_text(*again, "ports.blif"), text);
}

TEST(HostBlifWrite, AtomsWithoutABlifFormAreRefusedByName)
{
    struct CASE
    {
        const char* what;
        void (*edit)(CDB_ATOM_NETLIST& nl, CDB_ATOM_NODE* ff, CDB_ATOM_NODE* lut);
        std::string message;
    };
    const CASE cases[] = {
        {"dsp", [](CDB_ATOM_NETLIST& nl, CDB_ATOM_NODE*, CDB_ATOM_NODE*) { nl.create_atom(CDB_ATOM_KIND_DSP, "m"); },
         "atom 'm' as BLIF: its kind has no BLIF form"},
        {"enable in use",
         [](CDB_ATOM_NETLIST& nl, CDB_ATOM_NODE* ff, CDB_ATOM_NODE* lut) {
             nl.connect(lut->oterms()[0].get(), nl.add_iterm(ff, DB_IPORT_ENA, 0, "ena"));
         },
         "atom 'q' as BLIF: input 'ena' (port type 8) has no BLIF form"},
        {"enable tied low",
         [](CDB_ATOM_NETLIST& nl, CDB_ATOM_NODE* ff, CDB_ATOM_NODE*) {
             nl.tie_to_constant(nl.add_iterm(ff, DB_IPORT_ENA, 0, "ena"), false);
         },
         "atom 'q' as BLIF: input 'ena' (port type 8) has no BLIF form"},
        {"inverted data input",
         [](CDB_ATOM_NETLIST&, CDB_ATOM_NODE*, CDB_ATOM_NODE* lut) { lut->iterms()[0]->set_inverted(true); },
         "atom 'n' as BLIF: input 'in[0]' is inverted"},
        {"cover too wide", [](CDB_ATOM_NETLIST&, CDB_ATOM_NODE*, CDB_ATOM_NODE* lut) { lut->set_cover({"11 1"}); },
         "atom 'n' as BLIF: cover row '11 1' does not fit its 1 inputs"},
        {"power-up out of range", [](CDB_ATOM_NETLIST&, CDB_ATOM_NODE* ff, CDB_ATOM_NODE*) { ff->set_powers_up(7); },
         "atom 'q' as BLIF: power-up value 7 is not 0, 1, 2 or 3"},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = l_write("refuse.blif", ".model r\n.inputs a clk\n.outputs q\n.names a n\n0 1\n"
                                                        ".latch n q re clk 0\n.end\n");
        std::unique_ptr<DESIGN> d = l_import(path);
        std::remove(path.c_str());
        CDB_ATOM_NODE* ff = nullptr;
        CDB_ATOM_NODE* lut = nullptr;
        for (CDB_ATOM_NODE* a : d->atoms->nodes()) {
            if (a->is_ff()) ff = a;
            if (a->is_lcell_comb()) lut = a;
        }
        ASSERT_TRUE(ff != nullptr && lut != nullptr);
        c.edit(*d->atoms, ff, lut);
        const std::string out = l_temp("refused.blif");
        try {
            blif_write_file(*d, out);
            ADD_FAILURE() << "written";
        } catch (const DESIGN_INPUT_ERROR& e) {
            EXPECT_EQ(std::string(e.what()), out + ": cannot write " + c.message);
        }
        EXPECT_FALSE(std::ifstream(out).good());
    }
}

TEST(HostBlifWrite, FilesAreReplacedWholeAndFailuresLeaveNothing)
{
    std::unique_ptr<DESIGN> d = l_import(l_examples + "s27.blif");
    const std::string dir = l_temp("dir");
    std::filesystem::create_directories(dir);
    const std::string blif = dir + "/s27.blif", json = dir + "/s27.design.json";
    std::ofstream(blif) << "old";
    blif_write_file(*d, blif);
    design_write_file(*d, json);
    std::stringstream text;
    text << std::ifstream(blif).rdbuf();
    EXPECT_EQ(text.str(), blif_write_text(*d, blif));
    for (const std::string& missing : {dir + "/none/x.blif", dir + "/none/x.design.json"}) {
        try {
            if (missing.back() == 'f')
                blif_write_file(*d, missing);
            else
                design_write_file(*d, missing);
            ADD_FAILURE() << missing;
        } catch (const DESIGN_INPUT_ERROR& e) {
            EXPECT_EQ(std::string(e.what()), missing + ": cannot write: No such file or directory");
        }
    }
    // Written or not, no temporary is left for a signal to remove.
    EXPECT_TRUE(fio_registered_temporaries().empty());
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"s27.blif", "s27.design.json"}));
    std::filesystem::remove_all(dir);
}
