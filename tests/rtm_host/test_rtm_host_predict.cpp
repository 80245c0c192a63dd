// rtm-host predict, run as a user runs it: the engine loaded from librtm.so
// and driven as a placer (and a router) drives the prediction.
#include <gtest/gtest.h>

#include <filesystem>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/rtm_test_command.h"
#include "tests/support/rtm_test_ram_design.h"
#include "tests/support/rtm_test_random_timing_netlist.h"

namespace {

const std::string l_design = std::string(RTM_SOURCE_DIR) + "/examples/iscas89/s27.blif";

using RUN = RTM_TEST_COMMAND_RUN;

class RtmHostPredict : public RTM_TEST_COMMAND_TEST
{
protected:
    RtmHostPredict() : RTM_TEST_COMMAND_TEST("predict") {}
    // The files the runs left in the test's directory, besides their output.
    std::set<std::string> left_files() const
    {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(m_dir)) names.insert(entry.path().filename());
        names.erase("out.txt");
        names.erase("err.txt");
        return names;
    }
};

// The "setup WNS" of the first line that starts with `prefix`.
int l_setup_wns(const std::string& out, const std::string& prefix)
{
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(prefix, 0) != 0) continue;
        const size_t at = line.find("setup WNS ");
        if (at != std::string::npos) return std::stoi(line.substr(at + 10));
    }
    ADD_FAILURE() << "no line '" << prefix << "' in\n" << out;
    return 0;
}

// The bundled example at a clock it fails, its registers free of their
// power-up values: the placer's prediction raises the slack, its delays come
// off exactly, and the router's call (with and without its min-cost-flow
// refinement) and the retiming follow.
TEST_F(RtmHostPredict, PlacerAndRouterCallsPredictAndRestore)
{
    const std::string design = std::string(RTM_SOURCE_DIR) + "/examples/iscas89/s5378.blif";
    const std::string ini = std::string(RTM_SOURCE_DIR) + "/examples/power_up_dont_care.ini";
    const RUN analyze = run("analyze " + design + " --clock clk=2ns");
    ASSERT_EQ(analyze.status, 0) << analyze.err;
    std::string analysed;
    std::istringstream in(analyze.out);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("clock ", 0) == 0) analysed += "analysed: " + line + "\n";
    ASSERT_FALSE(analysed.empty());

    const RUN placer = run("--ini " + ini + " predict " + design + " --clock clk=2ns");
    ASSERT_EQ(placer.status, 0) << placer.out << placer.err;
    EXPECT_EQ(placer.out.rfind(analysed + "predicted (placer): clock clk: ", 0), 0u) << placer.out;
    EXPECT_GT(l_setup_wns(placer.out, "predicted (placer): "), l_setup_wns(placer.out, "analysed: "));
    EXPECT_EQ(placer.out.find("prediction: 0 clock edges"), std::string::npos) << placer.out;
    const std::string done = "predict: succeeded\n";
    ASSERT_GE(placer.out.size(), done.size());
    EXPECT_EQ(placer.out.substr(placer.out.size() - done.size()), done);

    // The router's call as it runs by default: with its min-cost-flow refinement.
    const RUN router = run("--ini " + ini + " predict " + design + " --clock clk=2ns --router");
    ASSERT_EQ(router.status, 0) << router.out << router.err;
    EXPECT_GE(l_setup_wns(router.out, "predicted (router): "), l_setup_wns(router.out, "analysed: "));
    EXPECT_EQ(router.out.substr(router.out.size() - done.size()), done);

    std::ofstream(path("no_mcf.ini")) << "ALLOW_POWER_UP_DONT_CARE=ON\nRTM_RACAD_RESTRICT_REGS_WITH_IC=off\n"
                                         "RTM_RACAD_RUN_MCF_RACAD_FOR_SLACK_ALLOCATION=off\n";
    const RUN both = run("--ini " + path("no_mcf.ini") + " predict " + design + " --clock clk=2ns --router --retime");
    ASSERT_EQ(both.status, 0) << both.out << both.err;
    EXPECT_GE(l_setup_wns(both.out, "predicted (router): "), l_setup_wns(both.out, "analysed: "));
    EXPECT_NE(both.out.find("\nretimed: clock clk: "), std::string::npos) << both.out;
    EXPECT_NE(both.out.find("\nclock clk: analysed "), std::string::npos) << both.out;
    EXPECT_NE(both.out.find(", retimed "), std::string::npos) << both.out;
    // Only the comparison retiming's project database.
    std::set<std::string> left = left_files();
    left.erase("no_mcf.ini");
    EXPECT_EQ(left, std::set<std::string>{"db"});
}

// Every bundled example at a clock it fails (half its analysed period or
// less): the command runs through, its delays come off exactly (or it
// exits 3), and the prediction is never below the analysis.
TEST_F(RtmHostPredict, BundledExamplesRunThroughAndNeverPredictWorse)
{
    const std::string ini = std::string(RTM_SOURCE_DIR) + "/examples/power_up_dont_care.ini";
    const std::pair<const char*, const char*> cases[] = {
        {"s27", "1100ps"}, {"s298", "2ns"}, {"s1196", "3700ps"}, {"s5378", "2ns"}, {"s9234", "14ns"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        const std::string design = std::string(RTM_SOURCE_DIR) + "/examples/iscas89/" + c.first + ".blif";
        const RUN r = run("--ini " + ini + " predict " + design + " --clock clk=" + c.second);
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_LT(l_setup_wns(r.out, "analysed: "), 0) << r.out;
        EXPECT_GE(l_setup_wns(r.out, "predicted (placer): "), l_setup_wns(r.out, "analysed: ")) << r.out;
        EXPECT_NE(r.out.find("\npredict: succeeded\n"), std::string::npos) << r.out;
    }
}

// The unbalanced ring (stages of about 1.9 ns and 0.9 ns at a 1 ns clock),
// lags taken one to one as skews: the discrete retiming lands within the
// binary search's epsilon (200 ps) of the prediction.
TEST_F(RtmHostPredict, RetimedSlackIsWithinEpsilonOfThePrediction)
{
    std::ofstream(path("ring.blif")) << rtm_test_unbalanced_ring_blif(4, 1);
    std::ofstream(path("ring.ini")) << "ALLOW_POWER_UP_DONT_CARE=ON\nRTM_RACAD_RESTRICT_REGS_WITH_IC=off\n"
                                       "RTM_RACAD_SCALING_FACTOR=1.0\n";
    const RUN r = run("--ini " + path("ring.ini") + " predict " + path("ring.blif") + " --clock clk=1ns --retime");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const int analysed = l_setup_wns(r.out, "analysed: ");
    const int predicted = l_setup_wns(r.out, "predicted (placer): ");
    const int retimed = l_setup_wns(r.out, "retimed: ");
    EXPECT_GT(predicted, analysed) << r.out;
    EXPECT_LE(std::abs(retimed - predicted), 200) << r.out;
}

// A design with a RAM: the restriction passes know the RAM's clock input,
// and the command runs through, placer and router, and restores exactly.
TEST_F(RtmHostPredict, RamDesignRunsThrough)
{
    std::ofstream(path("ram.blif")) << rtm_test_ram_design_blif(2, 2, 7);
    const std::string ini = std::string(RTM_SOURCE_DIR) + "/examples/power_up_dont_care.ini";
    const RUN r = run("--ini " + ini + " predict " + path("ram.blif") + " --clock clk=1ns --router");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ((r.out + r.err).find("Unrecognized"), std::string::npos) << r.out << r.err;
    EXPECT_GE(l_setup_wns(r.out, "predicted (placer): "), l_setup_wns(r.out, "analysed: ")) << r.out;
    EXPECT_GE(l_setup_wns(r.out, "predicted (router): "), l_setup_wns(r.out, "analysed: ")) << r.out;
    EXPECT_NE(r.out.find("\npredict: succeeded\n"), std::string::npos) << r.out;
}

TEST_F(RtmHostPredict, DebugLogHoldsThePredictorsCall)
{
    std::ofstream(path("log.ini")) << "RTM_WRITE_LOG_FILE=on\n";
    const RUN r = run("--debug rtm=2 --ini " + path("log.ini") + " predict " + l_design);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    std::ifstream log(path("rtm_racad_debug.log"));
    std::stringstream text;
    text << log.rdbuf();
    const std::string t = text.str();
    EXPECT_NE(t.find("setup/refresh retiming aware timing ptr"), std::string::npos) << t;
    EXPECT_NE(t.find("DRIX racad retiming prediction: Done! call=1"), std::string::npos) << t;
}

TEST_F(RtmHostPredict, BadInputGetsOneLineAndExitTwo)
{
    struct CASE
    {
        std::string args;
        std::string message;
    };
    const CASE cases[] = {
        {"predict", "predict needs exactly one design"},
        {"predict " + path("missing.blif"), "missing.blif"},
        {"predict " + l_design + " --bogus", "unknown option '--bogus' for predict"},
        {"predict " + l_design + " --out " + path("x.design.json"), "unknown option '--out' for predict"},
        {"predict " + l_design + " --router --router", "--router"},
        {"predict " + l_design + " --clock clk=abc", "--clock clk=abc"},
        {"predict " + l_design + " --engine " + path("missing.so"), "cannot load the engine library"},
        {"predict " + l_design + " --engine " + std::string(RTMHOST_LIB), "has no rtm_utility_factory"},
    };
    for (const CASE& c : cases) {
        const RUN r = run(c.args);
        EXPECT_EQ(r.status, 2) << c.args << "\n" << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.args << "\n" << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << c.args << "\n" << r.err;
    }
    EXPECT_TRUE(left_files().empty());
}

}  // namespace
