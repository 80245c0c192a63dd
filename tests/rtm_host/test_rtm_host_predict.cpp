// rtm-host predict, run as a user runs it: the engine loaded from librtm.so
// and driven as a placer (and a router) drives the prediction.
#include <gtest/gtest.h>

#include <filesystem>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/rtm_test_command.h"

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

// Until the restriction passes and the solve are built, the prediction
// stops at its first missing step, after the analysed lines.
TEST_F(RtmHostPredict, PlacerAndRouterCallsStopAtTheMissingPredictionStep)
{
    const RUN analyze = run("analyze " + l_design + " --clock clk=5ns");
    ASSERT_EQ(analyze.status, 0) << analyze.err;
    std::string analysed;
    std::istringstream in(analyze.out);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("clock ", 0) == 0) analysed += "analysed: " + line + "\n";
    ASSERT_FALSE(analysed.empty());

    for (const char* extra : {"", " --router", " --router --retime"}) {
        const RUN r = run("predict " + l_design + " --clock clk=5ns" + extra);
        EXPECT_EQ(r.status, 3) << extra << r.out << r.err;
        EXPECT_EQ(r.out.rfind(analysed + "Internal Error: Sub-system: RTM, File: ", 0), 0u) << extra << r.out;
        const std::string stop = "\nnot built yet: RTM_RACAD_RETIMING_PREDICTION::perform_retiming_prediction\n"
                                 "predict: stopped by an internal error\n";
        ASSERT_GE(r.out.size(), stop.size()) << extra;
        EXPECT_EQ(r.out.substr(r.out.size() - stop.size()), stop)
            << extra;
    }
    EXPECT_TRUE(left_files().empty()) << "nothing is written";
}

TEST_F(RtmHostPredict, DebugLogHoldsThePredictorsSetUp)
{
    std::ofstream(path("log.ini")) << "RTM_WRITE_LOG_FILE=on\n";
    const RUN r = run("--debug rtm=2 --ini " + path("log.ini") + " predict " + l_design);
    EXPECT_EQ(r.status, 3) << r.out << r.err;
    std::ifstream log(path("rtm_racad_debug.log"));
    std::stringstream text;
    text << log.rdbuf();
    const std::string t = text.str();
    EXPECT_NE(t.find("setup/refresh retiming aware timing ptr"), std::string::npos) << t;
    EXPECT_NE(t.find("not built yet: RTM_RACAD_RETIMING_PREDICTION::perform_retiming_prediction"), std::string::npos)
        << t;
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
