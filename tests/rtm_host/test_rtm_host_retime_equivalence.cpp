// What rtm-host retime writes (the design file and the BLIF) behaves cycle by
// cycle like the design it read, from power-up, after the whole request.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "host/design/design_session.h"
#include "tests/support/rtm_test_command.h"
#include "tests/support/rtm_test_equivalence.h"
#include "tests/support/rtm_test_ram_design.h"

namespace {

class RtmHostRetimeEquivalence : public RTM_TEST_COMMAND_TEST
{
protected:
    RtmHostRetimeEquivalence() : RTM_TEST_COMMAND_TEST("retime_equivalence") {}

    // rtm-host retime of `design` with the settings file `ini`, writing
    // o.design.json and o.blif.
    RTM_TEST_COMMAND_RUN retime(const std::string& ini, const std::string& design, const std::string& period) const
    {
        return run("--ini " + path(ini) + " retime " + design + " --clock clk=" + period + " --out " +
                   path("o.design.json") + " --out-blif " + path("o.blif"));
    }
};

// The fmax in MHz on the output line starting with `prefix` ("before: " or
// "after: "); -1 when there is none.
double l_fmax(const std::string& out, const std::string& prefix)
{
    const size_t line = out.find(prefix + "clock ");
    if (line == std::string::npos) return -1.0;
    const size_t at = out.find("fmax ", line);
    if (at == std::string::npos) return -1.0;
    return std::strtod(out.c_str() + at + 5, nullptr);
}

// Power-ups are kept (no don't-care option): the written design must start
// where the input starts. Device slots that cannot power up high leave the
// power-ups to resolution instead of fixing every register next to a care
// register, so registers move; with the default they stay. s9234's
// critical path admits no move: it shows the files of the largest design.
TEST_F(RtmHostRetimeEquivalence, WrittenDesignFileAndBlifBehaveLikeTheInputAfterTheWholeRequest)
{
    std::ofstream(path("ram.blif")) << rtm_test_ram_design_blif(3, 4, 11);
    std::ofstream(path("ram_wide.blif")) << rtm_test_ram_design_blif(4, 3, 7);
    std::ofstream(path("care.ini")) << "";
    std::ofstream(path("low.ini")) << "RTM_DRIX_POWER_UP_HIGH=off\n";
    const std::string examples = std::string(RTM_SOURCE_DIR) + "/examples/iscas89/";
    struct CASE
    {
        std::string design;
        const char* ini;
        const char* period;
        bool gains;
    };
    const std::vector<CASE> cases{
        {examples + "s27.blif", "care.ini", "1", false},  {examples + "s298.blif", "care.ini", "2", false},
        {path("ram.blif"), "care.ini", "3", false},       {examples + "s298.blif", "low.ini", "2", false},
        {path("ram.blif"), "low.ini", "3", true},         {examples + "s5378.blif", "low.ini", "2", true},
        {examples + "s9234.blif", "low.ini", "2", false}, {examples + "s5378.blif", "low.ini", "8", true},
        {path("ram_wide.blif"), "low.ini", "2", true},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.design + " " + c.ini + " clk=" + c.period);
        const RTM_TEST_COMMAND_RUN r = retime(c.ini, c.design, c.period);
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        ASSERT_NE(r.out.find("Completed Tesso-Retimer operations."), std::string::npos) << r.out;
        const double before = l_fmax(r.out, "before: ");
        const double after = l_fmax(r.out, "after: ");
        ASSERT_GT(before, 0.0) << r.out;
        if (c.gains)
            EXPECT_GT(after, before) << r.out;
        else
            EXPECT_GE(after, before) << r.out;
        const std::unique_ptr<DESIGN> original = design_load(c.design, {}, nullptr);
        rtm_test_expect_equivalent_files(*original->atoms, path("o.design.json"), path("o.blif"), 300, 77);
    }
}

// The example with every register on the falling edge of its undeclared
// global clock.
std::string l_falling_edge(const std::string& path)
{
    std::ifstream in(path);
    std::string out;
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string t; words >> t;) w.push_back(t);
        if (w.size() == 4 && w[0] == ".latch") line = ".latch " + w[1] + " " + w[2] + " fe NIL " + w[3];
        out += line + "\n";
    }
    return out;
}

// The sorted .latch lines of a BLIF file.
std::vector<std::string> l_latches(const std::string& path)
{
    std::ifstream in(path);
    std::vector<std::string> latches;
    for (std::string line; std::getline(in, line);)
        if (line.rfind(".latch ", 0) == 0) latches.push_back(line);
    std::sort(latches.begin(), latches.end());
    return latches;
}

// Falling-edge registers may be retimed: the written files behave like the
// input and the registers keep their edge. As don't-touch registers they
// stay where they are.
TEST_F(RtmHostRetimeEquivalence, FallingEdgeRegistersMoveUnlessInvertedClocksAreDontTouch)
{
    const std::string examples = std::string(RTM_SOURCE_DIR) + "/examples/iscas89/";
    std::ofstream(path("fe.blif")) << l_falling_edge(examples + "s5378.blif");
    std::ofstream(path("low.ini")) << "RTM_DRIX_POWER_UP_HIGH=off\n";
    std::ofstream(path("stay.ini")) << "RTM_DRIX_POWER_UP_HIGH=off\nRTM_INVERTED_CLOCK_IS_DONT_TOUCH=on\n";
    const std::unique_ptr<DESIGN> original = design_load(path("fe.blif"), {}, nullptr);
    for (const char* ini : {"low.ini", "stay.ini"}) {
        SCOPED_TRACE(ini);
        const bool stay = std::string(ini) == "stay.ini";
        const RTM_TEST_COMMAND_RUN r = retime(ini, path("fe.blif"), "2");
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        ASSERT_NE(r.out.find("Completed Tesso-Retimer operations."), std::string::npos) << r.out;
        const double before = l_fmax(r.out, "before: ");
        const double after = l_fmax(r.out, "after: ");
        ASSERT_GT(before, 0.0) << r.out;
        rtm_test_expect_equivalent_files(*original->atoms, path("o.design.json"), path("o.blif"), 300, 77);
        const std::vector<std::string> latches = l_latches(path("o.blif"));
        for (const std::string& l : latches) EXPECT_NE(l.find(" fe NIL "), std::string::npos) << l;
        if (stay) {
            EXPECT_EQ(after, before) << r.out;
            EXPECT_EQ(latches, l_latches(path("fe.blif")));
        } else {
            EXPECT_GT(after, before) << r.out;
            EXPECT_NE(latches, l_latches(path("fe.blif")));
        }
    }
}

}  // namespace
