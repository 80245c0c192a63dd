// rtm-host retime --skyhop, run as a user runs it: the exploration's
// messages, its report folder and its refusals.
#include <gtest/gtest.h>

#include <filesystem>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/support/rtm_test_command.h"

namespace {

using RUN = RTM_TEST_COMMAND_RUN;

const std::string l_examples = std::string(RTM_SOURCE_DIR) + "/examples/";

std::string l_read(const std::string& p)
{
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Every "Skyhop Step Summary for <transfer>" table of the report.
std::vector<std::vector<std::vector<std::string>>> l_step_tables(const std::string& report)
{
    std::vector<std::vector<std::vector<std::string>>> tables;
    for (size_t at = report.find("; Skyhop Step Summary for "); at != std::string::npos;
         at = report.find("; Skyhop Step Summary for ", at + 1))
        tables.push_back(rtm_test_text_table_rows(report, at));
    return tables;
}

// The leading number of a cell ("123.45 MHz" gives 123.45), -1 for none.
double l_number(const std::string& cell)
{
    char* end = nullptr;
    const double v = std::strtod(cell.c_str(), &end);
    return end == cell.c_str() ? -1.0 : v;
}

class RtmHostSkyhop : public RTM_TEST_COMMAND_TEST
{
protected:
    RtmHostSkyhop() : RTM_TEST_COMMAND_TEST("skyhop") {}

    // A run of s298 that pipelines its critical paths.
    void check_pipelining(const RUN& r) const;
};

TEST_F(RtmHostSkyhop, BundledExamplesReportEveryTransferFromBaseToLimit)
{
    for (const char* design : {"s27", "s298", "s1196", "s5378", "s9234"}) {
        SCOPED_TRACE(design);
        std::filesystem::remove_all(path("db"));
        const RUN r = run("retime " + l_examples + "iscas89/" + design + ".blif --skyhop --report r.txt");
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        const size_t start = r.out.find("Info (18747): Starting Skyhop Timing Closure Recommendations analysis.");
        const size_t end = r.out.find("Info (18748): Completed Skyhop Timing Closure Recommendations analysis.");
        ASSERT_NE(start, std::string::npos) << r.out;
        ASSERT_NE(end, std::string::npos) << r.out;
        EXPECT_LT(start, end);
        // Accepted steps are counted from 1, between the two.
        size_t step = r.out.find("Skyhop step #");
        if (step != std::string::npos) {
            EXPECT_NE(r.out.find("Info (17959): Skyhop step #1 completed."), std::string::npos) << r.out;
            EXPECT_GT(step, start);
            EXPECT_LT(step, end);
        }
        EXPECT_NE(r.out.find("\nafter (Skyhop what-if): "), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("\nretime: succeeded\n"), std::string::npos) << r.out;

        const std::string report = l_read(path("r.txt"));
        EXPECT_NE(report.find("Skyhop Retime Stage"), std::string::npos);
        EXPECT_NE(report.find("; Clock Fmax Summary"), std::string::npos);
        const auto tables = l_step_tables(report);
        ASSERT_FALSE(tables.empty()) << report;
        for (const auto& rows : tables) {
            ASSERT_GE(rows.size(), 3u);  // header, base row, limit row
            EXPECT_EQ(rows[0][0], "Step");
            EXPECT_EQ(rows[1][0].rfind("Base", 0), 0u) << rows[1][0];
            EXPECT_EQ(rows.back()[0], "Skyhop Limit");
            for (size_t i = 2; i + 1 < rows.size(); ++i)
                EXPECT_EQ(rows[i][0].rfind("Intermediate Step ", 0), 0u) << rows[i][0];
        }
    }
}

// With a clock it misses, s298 pipelines its critical paths step by step:
// every accepted step is faster than the one before, and its row and its
// recommendations say how many paths it pipelined.
// In delay mode (the path's largest delay removed instead of a register
// added) the same holds.
TEST_F(RtmHostSkyhop, PipeliningRaisesTheFmaxOfEachStepAndSaysWhyItStopped)
{
    const std::string pipelining = l_read(l_examples + "skyhop_pipelining.ini");
    for (const std::string mode : {"", "RTM_ENABLE_SH_OF_ALL_TIMING_CONSTRAINTS_USING_DELAYS=on\n"}) {
        SCOPED_TRACE(mode);
        std::ofstream(path("s.ini")) << pipelining << mode;
        std::filesystem::remove_all(path("db"));
        check_pipelining(
            run("--ini s.ini retime " + l_examples +
                "iscas89/s298.blif --skyhop --clock clk=3ns --report r.txt --json s.json"));
    }
}

// Delay mode zeroes delays a hold analysis would need: with hold analysis
// on it is refused before any retiming, and nothing is written.
TEST_F(RtmHostSkyhop, DelayModeWithHoldAnalysisIsRefusedBeforeTheBaseRetiming)
{
    std::ofstream(path("s.ini")) << l_read(l_examples + "skyhop_pipelining.ini")
                                 << "RTM_ENABLE_SH_OF_ALL_TIMING_CONSTRAINTS_USING_DELAYS=on\n"
                                    "fmorl_finalize_spar_flow=off\n";
    const RUN r = run("--ini s.ini retime " + l_examples + "iscas89/s298.blif --skyhop --report r.txt");
    EXPECT_EQ(r.status, 3) << r.out << r.err;
    EXPECT_NE(r.out.find("\nRTM_CFG::is_hold_off()\n"), std::string::npos) << r.out;
    EXPECT_FALSE(std::filesystem::exists(path("r.txt")));
}

// A stop after iteration 1 (below the maximum) ends the exploration with the
// engine's false: rtm-host exits 1 and writes no report.
TEST_F(RtmHostSkyhop, AStopBeforeTheLimitIsAFailureThatWritesNothing)
{
    std::ofstream(path("s.ini")) << l_read(l_examples + "skyhop_pipelining.ini")
                                 << "RTM_STOP_MOST_OUTER_LOOP_AFTER_ITERATION=1\n";
    const RUN r = run("--ini s.ini retime " + l_examples + "iscas89/s298.blif --skyhop --clock clk=3ns --report r.txt");
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_NE(r.out.find("Info (17959): Skyhop step #1 completed."), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\nretime: the retimer reported failure\n"), std::string::npos) << r.out;
    EXPECT_FALSE(std::filesystem::exists(path("r.txt")));
}

void RtmHostSkyhop::check_pipelining(const RUN& r) const
{
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("Info (17959): Skyhop step #1 completed."), std::string::npos) << r.out;
    const std::string report = l_read(path("r.txt"));
    EXPECT_NE(report.find("; Why did Skyhop stop?"), std::string::npos);
    const auto tables = l_step_tables(report);
    ASSERT_EQ(tables.size(), 1u);
    const auto& rows = tables.front();
    ASSERT_GE(rows.size(), 4u) << report;
    double previous = l_number(rows[1][2]);
    EXPECT_GT(previous, 0.0) << rows[1][2];
    for (size_t i = 2; i + 1 < rows.size(); ++i) {
        SCOPED_TRACE(rows[i][0]);
        EXPECT_EQ(rows[i][0].rfind("Intermediate Step " + std::to_string(i - 1) + " (", 0), 0u);
        EXPECT_EQ(rows[i][1].rfind("Pipelined ", 0), 0u);
        EXPECT_NE(rows[i][1].find(" Critical Timing Path"), std::string::npos);
        const double fmax = l_number(rows[i][2]);
        EXPECT_GT(fmax, previous);
        previous = fmax;
    }
    // The summary gives the table's rows in order, one line each.
    std::string lines = "summary: Skyhop Clock Domain clk: " + rows[1][0] + " (" + rows[1][2] + ")\n";
    for (size_t i = 2; i < rows.size(); ++i)
        lines += "summary: Skyhop Clock Domain clk: " + rows[i][0] + ": " + rows[i][1] + "\n";
    EXPECT_NE(r.out.find(lines), std::string::npos) << lines << r.out;
    // And so does --json.
    const nlohmann::json j = nlohmann::json::parse(l_read(path("s.json")));
    ASSERT_EQ(j["skyhop"].size(), 1u) << j.dump();
    EXPECT_EQ(j["skyhop"][0]["transfer"], "Clock Domain clk");
    const nlohmann::json& steps = j["skyhop"][0]["steps"];
    ASSERT_EQ(steps.size(), rows.size() - 1);
    for (size_t i = 1; i < rows.size(); ++i) {
        EXPECT_EQ(steps[i - 1]["step"], rows[i][0]);
        EXPECT_EQ(steps[i - 1]["kind"], rows[i][1]);
        EXPECT_EQ(steps[i - 1]["estimated_fmax"], i + 1 < rows.size() ? nlohmann::json(rows[i][2]) : nlohmann::json());
    }
    // The folder's summaries, the transfer's folder, and one path object per
    // row: every intermediate row has its cumulative table, from the second
    // one on also the step's own table; the limit row has its chain.
    for (const char* text : {"; Clock Fmax Summary ;", "; Clock Worst-Case Slack Summary ;",
                             "+ Compilation||Skyhop Retime Stage||Skyhop Step Details for Clock Domain clk\n",
                             "> Critical Chain at Base Performance\n", "> Critical Chain at Skyhop Limit\n"})
        EXPECT_NE(report.find(text), std::string::npos) << text;
    for (size_t step = 1; step + 2 < rows.size(); ++step) {
        SCOPED_TRACE(step);
        const size_t object =
            report.find("> Optimizations Analyzed at Intermediate Step " + std::to_string(step) + " (");
        ASSERT_NE(object, std::string::npos);
        const size_t next = report.find("\n> ", object + 1);
        const std::string tables = report.substr(object, next - object);
        EXPECT_NE(tables.find("; Optimizations Analyzed (Cumulative) ;"), std::string::npos) << tables;
        EXPECT_EQ(tables.find("; Optimizations Analyzed (Step ") != std::string::npos, step > 1) << tables;
    }
    // The recommendations name the pipelined paths by clock domain, and
    // each path has its own report: the slot, its end points, the path and
    // the chain it came from.
    EXPECT_NE(report.find(" Critical Timing Paths in Clock Domain 'clk'"), std::string::npos);
    const size_t added = report.find("Added a Pipeline Register in the Slot ");
    ASSERT_NE(added, std::string::npos) << report;
    const size_t from = report.find("   From:", added);
    const size_t to = report.find("   To:", from);
    const size_t path = report.find(" Register Was Added to Pipeline the Following Critical Timing Path (rbf edge id ", to);
    const size_t chain = report.find(" Timing Path Was Pipelined Because it Appeared in the Following Critical Chain (", path);
    EXPECT_NE(chain, std::string::npos) << report.substr(added, 4000);
}

// The fixes of one transfer in one relaxation step ("Skyhop: Broke cycles N
// times"): at most 10 unless it is pipelining paths, which go on in batches
// of RTM_ENABLE_SH_OF_ALL_TIMING_CONSTRAINTS_BATCH_SIZE. s5378 with a clock
// it badly misses has steps of more than 10 pipelined paths.
TEST_F(RtmHostSkyhop, EachStepTakesAtMostTenFixesUnlessABatchOfPathsIsPipelined)
{
    const auto largest_step = [&](const std::string& batch) {
        std::ofstream(path("s.ini")) << "RTM_ENABLE_SH_OF_ALL_TIMING_CONSTRAINTS=on\nRTM_SKYHOP_VERBOSE=on\n"
                                        "RTM_WRITE_LOG_FILE=on\n"
                                     << batch;
        std::filesystem::remove_all(path("db"));
        const RUN r = run("--debug rtm --ini s.ini retime " + l_examples +
                          "iscas89/s5378.blif --skyhop --clock clk=1ns --report r.txt");
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        int largest = -1;
        for (const std::string& rest : rtm_test_lines_after(l_read(path("shc_debug.log")), "Skyhop: Broke cycles "))
            largest = std::max(largest, std::atoi(rest.c_str()));
        return largest;
    };
    EXPECT_GT(largest_step(""), 10);
    // A batch of 1: every transfer stops at its tenth fix.
    EXPECT_EQ(largest_step("RTM_ENABLE_SH_OF_ALL_TIMING_CONSTRAINTS_BATCH_SIZE=1\n"), 10);
}

TEST_F(RtmHostSkyhop, DesignOutputsAndOtherRequestsAreRefusedBeforeTheEngineLoads)
{
    const std::string design = l_examples + "iscas89/s27.blif";
    const struct
    {
        std::string args, text;
    } cases[] = {
        {"--out x.design.json", "retime: --skyhop writes only its report; --out is refused"},
        {"--out-blif x.blif", "retime: --skyhop writes only its report; --out-blif is refused"},
        {"--early", "retime: --skyhop and --early exclude each other"},
        {"--router", "retime: --skyhop and --router exclude each other"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        const RUN r = run("retime " + design + " --skyhop --engine /nonexistent/librtm.so " + c.args);
        EXPECT_EQ(r.status, 2) << r.out << r.err;
        EXPECT_NE((r.out + r.err).find(c.text), std::string::npos) << r.out << r.err;
        EXPECT_FALSE(std::filesystem::exists(path("x.design.json")));
        EXPECT_FALSE(std::filesystem::exists(path("x.blif")));
    }
}

// What plain retime refuses, --skyhop refuses with the same status and
// message, and neither writes a report.
TEST_F(RtmHostSkyhop, RefusedDesignsAndSettingsAreRefusedAsWithoutIt)
{
    std::ofstream(path("bad.blif")) << "garbage {\n";
    std::ofstream(path("bad.design.json")) << "{\"x\": 1";
    const std::string s27 = l_examples + "iscas89/s27.blif";
    const struct
    {
        std::string args, text;
    } cases[] = {
        {"missing.blif", "missing.blif: cannot open"},
        {"bad.blif", "bad.blif:1: unexpected text 'garbage'"},
        {"bad.design.json", "bad.design.json: not valid JSON"},
        {s27 + " --clock clk=abc", "--clock clk=abc: the period must be a positive time"},
        {s27 + " --clock clk=-1ns", "--clock clk=-1ns: the period must be a positive time"},
        {s27 + " --clock nosuch=3ns", "--clock names 'nosuch', which is not a clock of the design"},
        {s27 + " --ini missing.ini", "missing.ini: cannot open the settings file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        const RUN plain = run("retime " + c.args + " --report r.txt");
        EXPECT_FALSE(std::filesystem::exists(path("r.txt")));
        const RUN skyhop = run("retime " + c.args + " --skyhop --report r.txt");
        EXPECT_FALSE(std::filesystem::exists(path("r.txt")));
        EXPECT_EQ(plain.status, 2) << plain.out << plain.err;
        EXPECT_NE(plain.err.find(c.text), std::string::npos) << plain.err;
        EXPECT_EQ(skyhop.status, plain.status);
        EXPECT_EQ(skyhop.err, plain.err);
        EXPECT_EQ(skyhop.out, plain.out);
    }
}

}  // namespace
