// A user's constraints file applied to a design: what it sets, what it
// refuses (naming the file and line, the design left as it was), and the
// design file keeping the I/O delays.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/design/design.h"
#include "host/design/design_sdc.h"

namespace {

const std::string l_examples = std::string(RTM_SOURCE_DIR) + "/examples/iscas89/";

// s27: inputs G0..G3, output G17, registers G5, G6, G7, clock clk (10 ns).
std::unique_ptr<DESIGN> l_s27() { return blif_import(l_examples + "s27.blif", BLIF_IMPORT_OPTIONS{}, nullptr); }

int l_atom(const DESIGN& d, const std::string& name)
{
    for (const CDB_ATOM_NODE* a : d.atoms->nodes())
        if (a->get_string_hpath() == name) return a->get_id();
    ADD_FAILURE() << "no atom " << name;
    return -1;
}

// The I/O delays as text: "PORT/CLOCK/max/min" with '-' for an absent side.
std::vector<std::string> l_io(const DESIGN& d)
{
    std::vector<std::string> out;
    for (const DESIGN_IO_DELAY& x : d.io_delays)
        out.push_back(d.atoms->get_atom(x.atom)->get_string_hpath() + "/" + x.clock + "/" +
                      (x.has_max ? std::to_string(x.max) : "-") + "/" + (x.has_min ? std::to_string(x.min) : "-"));
    return out;
}

std::string l_temp(const std::string& name, const std::string& text)
{
    const std::string path = testing::TempDir() + "sdc_" + std::to_string(::getpid()) + "_" + name;
    std::ofstream(path) << text;
    return path;
}

}  // namespace

TEST(HostDesignSdc, AcceptedCommandsSetDelaysClocksAndExceptions)
{
    struct CASE
    {
        const char* text;
        std::vector<std::string> io;
        const char* clock;  // "name period rise fall" of clock 0
        size_t exceptions;
    };
    const CASE cases[] = {
        {"set_input_delay -clock clk 1.5 [get_ports G0]", {"G0/clk/1500/1500"}, "clk 10000 0 5000", 0},
        {"set_input_delay -clock [get_clocks clk] -max 2 {G1 G2}\nset_input_delay -clock clk -min 0.25 G1",
         {"G1/clk/2000/250", "G2/clk/2000/-"},
         "clk 10000 0 5000",
         0},
        // The clock pad is no input of all_inputs; an output's port name has no "~out".
        {"set_input_delay -clock clk 0 [all_inputs]; set_output_delay -clock clk -max 3 [get_ports G1?]",
         {"G0/clk/0/0", "G1/clk/0/0", "G2/clk/0/0", "G3/clk/0/0", "G17~out/clk/3000/-"},
         "clk 10000 0 5000",
         0},
        {"# comment\ncreate_clock -period 4 -name fast [get_ports clk]\nset_output_delay -clock fast 1 \\\n G17",
         {"G17~out/fast/1000/1000"},
         "fast 4000 0 2000",
         0},
        {"create_clock -period 8 -waveform {1 5} clk", {}, "clk 8000 1000 5000", 0},
        {"set_false_path -from [get_ports G0] -to [get_cells G5]\nset_false_path -from G0 -to G5\n"
         "set_multicycle_path 2 -from clk -to clk\nset_multicycle_path -hold 1 -from clk -to clk",
         {},
         "clk 10000 0 5000",
         2},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.text);
        std::unique_ptr<DESIGN> d = l_s27();
        design_apply_sdc(*d, c.text, "t.sdc");
        EXPECT_EQ(l_io(*d), c.io);
        ASSERT_FALSE(d->clocks.empty());
        const DESIGN_CLOCK& k = d->clocks[0];
        EXPECT_EQ(k.name + " " + std::to_string(k.period) + " " + std::to_string(k.rise) + " " + std::to_string(k.fall),
                  c.clock);
        EXPECT_EQ(d->exceptions.size(), c.exceptions);
    }
    // The multicycle's two commands make one exception; the false path names
    // the input pad and the register.
    std::unique_ptr<DESIGN> d = l_s27();
    design_apply_sdc(*d, cases[5].text, "t.sdc");
    ASSERT_EQ(d->exceptions.size(), 2u);
    EXPECT_EQ(d->exceptions[0].from_atoms, std::vector<int>{l_atom(*d, "G0")});
    EXPECT_EQ(d->exceptions[0].to_atoms, std::vector<int>{l_atom(*d, "G5")});
    EXPECT_EQ(d->exceptions[1].setup_multiplier, 2);
    EXPECT_EQ(d->exceptions[1].hold_multiplier, 1);
    // Without -add_delay a delay against another clock replaces the side it sets.
    design_apply_sdc(*d,
                     "create_clock -name v -period 5\nset_input_delay -clock clk 1 G0\n"
                     "set_input_delay -clock v -max 2 G0\nset_input_delay -clock clk -add_delay -max 3 G0",
                     "t.sdc");
    EXPECT_EQ(l_io(*d), (std::vector<std::string>{"G0/clk/3000/1000", "G0/v/2000/-"}));
}

TEST(HostDesignSdc, RefusedFilesNameTheLineAndChangeNothing)
{
    const struct
    {
        const char* text;
        const char* error;
    } cases[] = {
        {"set_input_delay -clock clk 0 G0\nset_load 3 G17", "t.sdc:2: unknown command 'set_load'"},
        {"\n\nset_input_delay -clock clk 0 [get_ports nope]", "t.sdc:3: no port matches 'nope'"},
        {"set_input_delay -clock other 0 G0", "t.sdc:1: no clock matches 'other'"},
        {"set_output_delay -clock clk 1x G17", "t.sdc:1: delay '1x' is not a time in ns"},
        {"create_clock -period -2 clk", "t.sdc:1: -period must be positive, not '-2'"},
        {"set_input_delay -clock clk -fall 0 G0", "t.sdc:1: unknown option '-fall' for set_input_delay"},
        {"set_input_delay -clock clk 0 G17", "t.sdc:1: port 'G17' is not an input"},
        {"set_input_delay -clock clk 0 clk", "t.sdc:1: port 'clk' is the input of clock 'clk'"},
        {"set_false_path -from [get_pins x]", "t.sdc:1: unknown command 'get_pins'"},
        {"set_multicycle_path 0 -to G5", "t.sdc:1: multiplier '0' is not a positive whole number"},
        {"set_false_path -from {G0\n", "t.sdc:1: missing close-brace"},
        {"set_false_path -to nothing", "t.sdc:1: unknown object 'nothing': no clock, port or register has that name"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::unique_ptr<DESIGN> d = l_s27();
        const std::string before = design_write_text(*d);
        try {
            design_apply_sdc(*d, c.text, "t.sdc");
            ADD_FAILURE() << "accepted";
        } catch (const DESIGN_INPUT_ERROR& e) {
            EXPECT_EQ(std::string(e.what()), c.error);
        }
        EXPECT_EQ(design_write_text(*d), before);
    }
    std::unique_ptr<DESIGN> d = l_s27();
    EXPECT_THROW(design_read_sdc(*d, testing::TempDir() + "no_such.sdc"), DESIGN_INPUT_ERROR);
}

TEST(HostDesignSdc, DesignFileKeepsTheDelaysAndReadsFilesWithout)
{
    std::unique_ptr<DESIGN> d = l_s27();
    const std::string plain = design_write_text(*d);
    EXPECT_EQ(plain.find("io_delays"), std::string::npos);
    design_apply_sdc(*d, "set_input_delay -clock clk -max 1 G0\nset_output_delay -clock clk 0.5 G17", "t.sdc");
    const std::string path = l_temp("rt.design.json", design_write_text(*d));
    std::unique_ptr<DESIGN> back = design_read_file(path);
    EXPECT_EQ(back->io_delays, d->io_delays);
    EXPECT_EQ(design_write_text(*back), design_write_text(*d));
    // A file without the section (as written before it existed) reads with none.
    const std::string old_path = l_temp("old.design.json", plain);
    EXPECT_TRUE(design_read_file(old_path)->io_delays.empty());
    // A delay naming a non-pin atom or an unknown clock is refused.
    const std::string text = design_write_text(*d);
    const std::string g0 = "\"port\":" + std::to_string(l_atom(*d, "G0"));
    ASSERT_NE(text.find(g0), std::string::npos) << text.substr(text.find("io_delays"), 200);
    for (const auto& bad : {std::make_pair(g0, "\"port\":" + std::to_string(l_atom(*d, "G5"))),
                            std::make_pair(std::string("\"clock\":\"clk\""), std::string("\"clock\":\"nope\""))}) {
        std::string t = text;
        t.replace(t.find(bad.first), bad.first.size(), bad.second);
        const std::string bad_path = l_temp("bad.design.json", t);
        EXPECT_THROW(design_read_file(bad_path), DESIGN_INPUT_ERROR) << bad.second;
        std::remove(bad_path.c_str());
    }
    std::remove(path.c_str());
    std::remove(old_path.c_str());
}

// The constraints file and the design file share one bound on times: a
// period or delay at the bound goes through the design file and back, one
// past it (or between the bounds the two readers once had) is refused by
// both.
TEST(HostDesignSdc, TimesTheConstraintsTakeTheDesignFileTakes)
{
    std::unique_ptr<DESIGN> d = l_s27();
    design_apply_sdc(*d, "create_clock -name clk -period 100000 clk\nset_input_delay -clock clk -100000 G0", "t.sdc");
    const std::string text = design_write_text(*d);
    const std::string path = l_temp("limit.design.json", text);
    std::unique_ptr<DESIGN> back = design_read_file(path);
    ASSERT_EQ(back->clocks.size(), 1u);
    EXPECT_EQ(back->clocks[0].period, 100000000);
    EXPECT_EQ(back->io_delays, d->io_delays);
    const std::string at = "\"period\":100000000";
    ASSERT_NE(text.find(at), std::string::npos);
    for (const char* ns : {"100000.001", "500000"}) {
        SCOPED_TRACE(ns);
        std::unique_ptr<DESIGN> fresh = l_s27();
        try {
            design_apply_sdc(*fresh, std::string("create_clock -period ") + ns + " clk", "t.sdc");
            ADD_FAILURE() << "accepted";
        } catch (const DESIGN_INPUT_ERROR& e) {
            EXPECT_EQ(std::string(e.what()), std::string("t.sdc:1: -period '") + ns +
                                                 "' is out of range: times are at most 100000 ns in magnitude");
        }
        std::string t = text;
        t.replace(t.find(at), at.size(), "\"period\":" + std::to_string(static_cast<long long>(std::stod(ns) * 1000)));
        const std::string bad_path = l_temp("over.design.json", t);
        EXPECT_THROW(design_read_file(bad_path), DESIGN_INPUT_ERROR);
        std::remove(bad_path.c_str());
    }
    std::remove(path.c_str());
}

namespace {

// Every constraint as text, clocks with their sources by name, exceptions
// with their objects by name: what a round trip must keep.
std::vector<std::string> l_constraints(const DESIGN& d)
{
    auto name = [&](int atom) { return atom < 0 ? std::string("-") : d.atoms->get_atom(atom)->get_string_hpath(); };
    auto list = [](const std::vector<std::string>& items) {
        std::string s;
        for (const std::string& i : items) s += i + ",";
        return s;
    };
    std::vector<std::string> out;
    for (const DESIGN_CLOCK& k : d.clocks)
        out.push_back("clock " + k.name + " " + name(k.source_atom) + " " + std::to_string(k.period) + " " +
                      std::to_string(k.rise) + " " + std::to_string(k.fall));
    // The order of a pin's entries means nothing.
    std::vector<std::string> io = l_io(d);
    std::sort(io.begin(), io.end());
    for (const std::string& i : io) out.push_back("io " + i);
    for (const DESIGN_EXCEPTION& x : d.exceptions) {
        std::vector<std::string> from, to;
        for (int a : x.from_atoms) from.push_back(name(a));
        for (int a : x.to_atoms) to.push_back(name(a));
        out.push_back("exception " + std::to_string(static_cast<int>(x.kind)) + " " + list(x.from_clocks) + " " +
                      list(from) + " " + list(x.to_clocks) + " " + list(to) + " " + std::to_string(x.setup_multiplier) +
                      " " + std::to_string(x.hold_multiplier));
    }
    return out;
}

}  // namespace

// What a design's constraints are written as reads back, into a design of
// the same netlist with none of them, to the same constraints.
TEST(HostDesignSdc, WrittenConstraintsReadBackTheSame)
{
    const char* scripts[] = {
        // Nothing but the default clock.
        "",
        // A renamed clock with a waveform, a virtual clock, delays on both
        // sides against two clocks (one pin's side added), negative and
        // fractional times.
        "create_clock -period 7.25 -name fast -waveform {0.5 3} [get_ports clk]\n"
        "create_clock -name v -period 20\n"
        "set_input_delay -clock fast -max 1.5 G0\nset_input_delay -clock fast -min -0.125 G0\n"
        "set_input_delay -clock v -add_delay -max 2 G0\nset_output_delay -clock v 0.001 G17",
        // Exceptions of every shape, in an order the reader must keep: a
        // clock-to-clock multicycle with a hold multiplier, a false path from
        // a port and a register to a register, one to every path.
        "create_clock -name v -period 20\n"
        "set_multicycle_path -setup 3 -from [get_clocks {clk v}] -to clk\n"
        "set_multicycle_path -hold 2 -from [get_clocks {clk v}] -to clk\n"
        "set_false_path -from G0 -from [get_cells G6] -to [get_cells G5]\n"
        "set_multicycle_path 2 -to [get_ports G17]\nset_false_path",
    };
    for (const char* script : scripts) {
        SCOPED_TRACE(script);
        std::unique_ptr<DESIGN> d = l_s27();
        design_apply_sdc(*d, script, "t.sdc");
        const std::string path = testing::TempDir() + "sdc_" + std::to_string(::getpid()) + "_rt.sdc";
        design_write_sdc(*d, path);
        std::unique_ptr<DESIGN> back = l_s27();
        design_read_sdc(*back, path);
        EXPECT_EQ(l_constraints(*back), l_constraints(*d)) << design_sdc_text(*d);
        // Read again into the design it came from, nothing changes.
        design_read_sdc(*d, path);
        EXPECT_EQ(l_constraints(*d), l_constraints(*back));
        std::remove(path.c_str());
    }
}

TEST(HostDesignSdc, UnwritableConstraintsNameTheirCauseAndLeaveNoFile)
{
    std::unique_ptr<DESIGN> d = l_s27();
    const std::string dir = testing::TempDir() + "sdc_" + std::to_string(::getpid()) + "_dir";
    ASSERT_EQ(::mkdir(dir.c_str(), 0777), 0);
    // A missing folder: the error names the file.
    const std::string missing = dir + "/no/such/c.sdc";
    try {
        design_write_sdc(*d, missing);
        ADD_FAILURE() << "written";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()).rfind(missing + ": cannot write the constraints file", 0), 0u) << e.what();
    }
    // A clock no pattern names alone: nothing is written, an old file stays.
    const std::string kept = dir + "/c.sdc";
    std::ofstream(kept) << "old";
    design_apply_sdc(*d, "create_clock -name {c*} -period 4\ncreate_clock -name cx -period 5", "t.sdc");
    try {
        design_write_sdc(*d, kept);
        ADD_FAILURE() << "written";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "cannot write the constraints of clock 'c*': no pattern names it alone");
    }
    std::ifstream in(kept);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "old");
    std::filesystem::remove_all(dir);
    EXPECT_FALSE(std::filesystem::exists(dir));
}
