// rtm-host retime and rtm-host tcl, run as a user runs them: the engine
// loaded from librtm.so, created through its factory and driven through the
// host's retiming interface.
#include <gtest/gtest.h>

#include <filesystem>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/design/design_assignments.h"
#include "tests/support/rtm_test_command.h"
#include "tests/support/rtm_test_loop_design.h"

namespace {

const std::string l_design = std::string(RTM_SOURCE_DIR) + "/examples/iscas89/s27.blif";

using RUN = RTM_TEST_COMMAND_RUN;

// rtm-host runs in the test's directory, where debug logs and markers would
// land.
class RtmHostRetime : public RTM_TEST_COMMAND_TEST
{
protected:
    RtmHostRetime() : RTM_TEST_COMMAND_TEST("retime") {}

    void write(const std::string& name, const std::string& text) const { std::ofstream(path(name)) << text; }

    static bool exists(const std::string& p)
    {
        struct stat st;
        return ::stat(p.c_str(), &st) == 0;
    }

    static int lines(const std::string& text)
    {
        int n = 0;
        for (char c : text) n += c == '\n' ? 1 : 0;
        return n;
    }
};

TEST_F(RtmHostRetime, RetimeWithoutGainSucceedsAndWritesItsOutputs)
{
    const RUN r =
        run("retime " + l_design + " --clock clk=5ns --out " + path("o.design.json") + " --report " + path("r.txt"));
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    std::istringstream out(r.out);
    std::string line, before;
    std::getline(out, before);
    EXPECT_EQ(before.rfind("before: clock clk: fmax ", 0), 0u) << before;
    std::getline(out, line);
    EXPECT_EQ(line, "Info (17966): Starting Tesso-Retimer operations.");
    std::getline(out, line);
    // The design gains nothing from retiming.
    EXPECT_EQ(line.rfind("Info (18914): ", 0), 0u) << line;
    std::getline(out, line);
    EXPECT_EQ(line, "Info (17968): Completed Tesso-Retimer operations.");
    // The timing after is the timing before.
    EXPECT_NE(r.out.find("\nafter: " + before.substr(8) + "\nretime: succeeded\n"), std::string::npos) << r.out;
    EXPECT_TRUE(exists(path("o.design.json")));
    EXPECT_TRUE(exists(path("r.txt")));
}

// A ring of six LUTs and two registers packs into one logic block, where no
// routing wire runs: five LUTs lie between r1 and r2, one between r2 and r1.
// Only the register sites of the block's input muxes can balance the ring.
TEST_F(RtmHostRetime, RegistersBalanceARingInsideOneLogicBlockThroughItsInputMuxes)
{
    write("ring.blif", ".model ring\n.inputs clk\n.outputs y\n.names r1 n1\n0 1\n.names n1 n2\n0 1\n"
                       ".names n2 n3\n0 1\n.names n3 n4\n0 1\n.names n4 n5\n0 1\n.latch n5 r2 re clk 0\n"
                       ".names r2 n6\n0 1\n.latch n6 r1 re clk 0\n.names r1 y\n1 1\n.end\n");
    write("dont_care.ini", "RTM_INITIAL_CONDITION_DONT_CARE=on\n");
    const RUN r = run("--ini dont_care.ini retime ring.blif --clock clk=1ns --out o.design.json");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    auto fmax = [&](const std::string& which) {
        const std::string key = which + ": clock clk: fmax ";
        const size_t at = r.out.find(key);
        EXPECT_NE(at, std::string::npos) << r.out;
        return at == std::string::npos ? 0.0 : std::stod(r.out.substr(at + key.size()));
    };
    const double before = fmax("before"), after = fmax("after");
    // From five LUTs between the registers to three.
    EXPECT_GT(after, 1.3 * before) << r.out;
    std::ifstream in(path("o.design.json"));
    const nlohmann::json design = nlohmann::json::parse(in);
    const nlohmann::json& elements = design["device"]["routing_elements"];
    int in_muxes = 0;
    for (const nlohmann::json& atom : design["atoms"]) {
        const unsigned int gid = atom[3].get<unsigned int>();
        if (atom[1] != "ff" || (gid & 0x80000000u) == 0) continue;
        const size_t element = gid & 0x7FFFFFFFu;
        ASSERT_LT(element * 4 + 3, elements.size());
        EXPECT_EQ(elements[element * 4 + 2], 282) << atom;
        ++in_muxes;
    }
    EXPECT_GT(in_muxes, 0);
    // The written design analyses as the line after says.
    const RUN again = run("analyze o.design.json");
    ASSERT_EQ(again.status, 0) << again.err;
    const size_t after_at = r.out.find("\nafter: ") + 8;
    EXPECT_EQ(again.out.substr(0, again.out.find('\n')), r.out.substr(after_at, r.out.find('\n', after_at) - after_at));
}

// Defined with the report tests below.
std::vector<std::vector<std::string>> l_report_rows(const std::string& report, const std::string& title);

// After the result line, the summary: per clock the target, fmax before and
// after with the gain and the slacks after (the "after:" line's); the
// registers moved; run time and memory; where the files went. A run that
// gains nothing says so, with what limits the critical chain. --json holds
// the same figures. -q leaves the result line only.
TEST_F(RtmHostRetime, SummaryFollowsTheResultAndSaysWhenNothingWasGained)
{
    write("dc.ini", "RTM_INITIAL_CONDITION_DONT_CARE=on\n");
    const std::string examples = std::string(RTM_SOURCE_DIR) + "/examples/";
    // The advice lines after the clocks' when a critical chain is held by
    // registers that keep their power-ups, or meets pins without delays.
    const std::string power_up = "summary: registers keep their power-up values and that holds a critical chain; "
                                 "the project assignment ALLOW_POWER_UP_DONT_CARE ON (as in "
                                 "examples/power_up_dont_care.ini) lets the retimer move them";
    const std::string boundary = "summary: a critical chain meets pins without input or output delays, where the "
                                 "registers keep their latency to the pins; a constraints file with the pins' delays "
                                 "(--sdc FILE) times those paths instead";
    const std::string s5378 = "--ini " + examples + "power_up_dont_care.ini retime " + examples + "iscas89/s5378.blif";
    const struct
    {
        std::string args;
        bool gains;
        std::vector<std::string> advice;
    } cases[] = {
        {s5378 + " --clock clk=500MHz", true, {boundary}},
        {s5378 + " --sdc " + examples + "iscas89/s5378.sdc --clock clk=500MHz", true, {}},
        {"retime " + l_design + " --clock clk=2ns", false, {power_up}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        std::filesystem::remove_all(path("db"));
        const RUN r = run(c.args + " --report r.txt --out o.design.json --out-blif o.blif --json s.json");
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        const size_t result = r.out.find("\nretime: succeeded\n");
        ASSERT_NE(result, std::string::npos) << r.out;
        std::istringstream in(r.out.substr(result + 19));
        std::vector<std::string> summary;
        for (std::string line; std::getline(in, line);) summary.push_back(line);
        ASSERT_GE(summary.size(), 4u) << r.out;
        for (const std::string& line : summary) EXPECT_EQ(line.rfind("summary: ", 0), 0u) << line;
        ASSERT_GE(summary.size(), 4u + c.advice.size()) << r.out;
        EXPECT_EQ(std::vector<std::string>(summary.begin() + 2, summary.begin() + 2 + c.advice.size()), c.advice);
        summary.erase(summary.begin() + 2, summary.begin() + 2 + c.advice.size());
        EXPECT_EQ(summary[2].rfind("summary: registers: ", 0), 0u) << summary[2];
        const std::string& clock = summary[0];
        EXPECT_EQ(clock.rfind("summary: clock clk: target 2.000 ns (500.00 MHz), fmax ", 0), 0u) << clock;
        // The slacks after are the "after:" line's.
        const size_t after = r.out.find("\nafter: clock clk: ");
        ASSERT_NE(after, std::string::npos);
        const std::string after_line = r.out.substr(after + 1, r.out.find('\n', after + 1) - after - 1);
        EXPECT_NE(clock.find(after_line.substr(after_line.find("setup WNS "))), std::string::npos) << clock;
        const std::string fmax_before =
            r.out.substr(r.out.find("fmax ") + 5, r.out.find(" MHz") - r.out.find("fmax ") - 5);
        EXPECT_NE(clock.find("fmax " + fmax_before + " MHz -> "), std::string::npos) << clock;
        if (c.gains) {
            EXPECT_NE(clock.find(" MHz (+"), std::string::npos) << clock;
            EXPECT_EQ(summary[1].rfind("summary: clock clk: the critical chain is limited by ", 0), 0u) << summary[1];
            EXPECT_TRUE(
                std::regex_search(summary[2], std::regex("^summary: registers: [1-9][0-9]* moves?; [0-9]+ -> [0-9]+ "
                                                         "registers \\([1-9][0-9]* new, [0-9]+ removed\\), ")))
                << summary[2];
        } else {
            EXPECT_NE(clock.find(" MHz (no gain), "), std::string::npos) << clock;
            EXPECT_EQ(
                summary[1].rfind("summary: clock clk: fmax did not improve: the critical chain is limited by ", 0), 0u)
                << summary[1];
            EXPECT_EQ(summary[2].rfind("summary: registers: none moved; ", 0), 0u) << summary[2];
        }
        EXPECT_NE(summary[2].find(" in routing elements; extra reset cycles: "), std::string::npos) << summary[2];
        // The registers after are the written netlist's latches (a bypassed
        // flip-flop is none).
        std::ifstream blif(path("o.blif"));
        int latches = 0;
        for (std::string line; std::getline(blif, line);) latches += line.rfind(".latch ", 0) == 0 ? 1 : 0;
        EXPECT_NE(summary[2].find(c.gains ? " -> " + std::to_string(latches) + " registers ("
                                          : "; " + std::to_string(latches) + " registers, "),
                  std::string::npos)
            << summary[2];
        EXPECT_TRUE(std::regex_match(summary[3], std::regex("summary: run time [0-9.]+ s, peak memory [0-9]+ MB")))
            << summary[3];
        EXPECT_EQ(summary.back(), "summary: report r.txt, design o.design.json, BLIF o.blif, database db, JSON s.json");
        // The report stays in its file.
        EXPECT_EQ(r.out.find("; Legal Notice ;"), std::string::npos);

        // --json holds the same figures, and the report's count of moves.
        const nlohmann::json j = nlohmann::json::parse(rtm_test_read_file(path("s.json")));
        ASSERT_EQ(j["clocks"].size(), 1u);
        const nlohmann::json& k = j["clocks"][0];
        EXPECT_EQ(k["name"], "clk");
        EXPECT_EQ(k["target_ps"], 2000);
        EXPECT_EQ(clock.find("fmax " + k["before"]["fmax"].get<std::string>() + " -> " +
                             k["after"]["fmax"].get<std::string>() + " (" + k["gain"].get<std::string>() + "), "),
                  clock.find("fmax "))
            << clock;
        EXPECT_EQ(k["before"]["fmax_mhz"].get<double>(), std::stod(fmax_before));
        EXPECT_EQ(after_line.substr(after_line.find("setup WNS ")),
                  "setup WNS " + std::to_string(k["after"]["setup_wns_ps"].get<int>()) + " ps, hold WNS " +
                      std::to_string(k["after"]["hold_wns_ps"].get<int>()) + " ps");
        EXPECT_EQ(k["improved"], c.gains);
        EXPECT_EQ(k["gain_percent"].is_number(), c.gains);
        ASSERT_TRUE(k["limiting_reason"].is_string());
        EXPECT_NE(summary[1].find("limited by " + k["limiting_reason"].get<std::string>()), std::string::npos);
        const std::string report = rtm_test_read_file(path("r.txt"));
        const std::vector<std::vector<std::string>> stats = l_report_rows(report, "Internal Retiming Statistics");
        std::string moves;
        for (const auto& row : stats)
            if (row.size() >= 2 && row[0] == "Number of cumulative register moves") moves = row[1];
        ASSERT_FALSE(moves.empty()) << report;
        EXPECT_EQ(j["registers"]["moves"], std::stoi(moves));
        EXPECT_EQ(j["registers"]["after"], latches);
        EXPECT_NE(
            summary[2].find(std::to_string(j["registers"]["in_routing_elements"].get<int>()) + " in routing elements"),
            std::string::npos);
        // The extra reset cycles as numbers, the clocks as the summary lists them.
        std::string cycles;
        for (const auto& [clock, count] : j["extra_reset_cycles"].items()) {
            ASSERT_TRUE(count.is_number_integer()) << count;
            cycles += (cycles.empty() ? "" : ", ") + clock + " " + std::to_string(count.get<int>());
        }
        EXPECT_NE(summary[2].find("extra reset cycles: " + (cycles.empty() ? std::string("none") : cycles)),
                  std::string::npos)
            << summary[2];
        char run_time[64];
        std::snprintf(run_time, sizeof run_time, "summary: run time %.1f s, peak memory %.0f MB",
                      j["run_time_s"].get<double>(), j["peak_memory_mb"].get<double>());
        EXPECT_EQ(summary[3], run_time);
        EXPECT_EQ(j["result"], "succeeded");
        EXPECT_TRUE(j["skyhop"].is_null()) << j["skyhop"];
        EXPECT_EQ(j["files"], nlohmann::json::parse(R"({"report": "r.txt", "design": "o.design.json",
            "blif": "o.blif", "database": "db", "json": "s.json"})"));
        std::vector<std::string> phases;
        for (const nlohmann::json& p : j["phases"])
            if (p["parents"].empty()) phases.push_back(p["name"]);
        EXPECT_EQ(phases, (std::vector<std::string>{"load", "analysis", "request", "report", "re-analysis"}));
    }
    const RUN quiet = run("-q retime " + l_design + " --clock clk=2ns");
    EXPECT_EQ(quiet.status, 0) << quiet.err;
    EXPECT_EQ(quiet.out, "retime: succeeded\n");
}

// Each phase's end is a line on standard error, in the order the phases
// end (inner ones first), the solve's iterations as steps; -q leaves none.
TEST_F(RtmHostRetime, ProgressLinesNameEachPhaseOnStandardErrorUnlessQuiet)
{
    const std::string examples = std::string(RTM_SOURCE_DIR) + "/examples/";
    const std::string args =
        "--ini " + examples + "power_up_dont_care.ini retime " + examples + "iscas89/s5378.blif --clock clk=500MHz";
    auto phases = [](const std::string& err) {
        std::vector<std::string> ends;
        const std::regex end("rtm-host: (.*): [0-9]+\\.[0-9]+ s \\(at [0-9]+\\.[0-9]+ s\\), peak memory [0-9]+ MB");
        std::istringstream in(err);
        for (std::string line; std::getline(in, line);) {
            std::smatch m;
            if (std::regex_match(line, m, end)) ends.push_back(m[1]);
        }
        return ends;
    };
    const RUN r = run(args);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> expected = {"load",           "analysis",        "request: run-state build",
                                               "request: solve", "request: report", "request: conversion",
                                               "request",        "report",          "re-analysis",
                                               "write"};
    EXPECT_EQ(phases(r.err), expected) << r.err;
    EXPECT_TRUE(std::regex_search(r.err, std::regex("\nrtm-host: request: solve: iteration 1, [0-9]+% \\("))) << r.err;
    const RUN quiet = run("-q " + args);
    ASSERT_EQ(quiet.status, 0) << quiet.err;
    EXPECT_EQ(quiet.err.find("rtm-host: "), std::string::npos) << quiet.err;
    EXPECT_EQ(r.out.find("rtm-host: "), std::string::npos) << r.out;

    const RUN analyze = run("analyze " + l_design);
    ASSERT_EQ(analyze.status, 0) << analyze.err;
    EXPECT_EQ(phases(analyze.err), (std::vector<std::string>{"load", "analysis"})) << analyze.err;
}

// The cells of a report table's rows (lines "; a ; b ;"), trimmed: the rows
// between the header's border and the closing border of the table titled
// `title`. A cell continued on further lines keeps its first line.
std::vector<std::vector<std::string>> l_report_rows(const std::string& report, const std::string& title)
{
    const size_t at = report.find("; " + title + " ;");
    if (at == std::string::npos) return {};
    return rtm_test_text_table_rows(report, at);
}

// The faults of a text report's form: a markup tag left in, or a line inside
// a table (between its first and third rule) that is not framed in the
// columns of the table's rules. Empty when there are none.
std::string l_text_report_faults(const std::string& report)
{
    std::string faults;
    for (const char* tag : {"<a ", "</a>", "<i>", "</i>"})
        if (report.find(tag) != std::string::npos) faults += std::string("markup ") + tag + "\n";
    // A framed line has the rule's length and its frame character (';' or
    // ':') wherever the rule has a '+'.
    auto framed = [](const std::string& line, const std::string& rule) {
        if (line.size() != rule.size() || (line[0] != ';' && line[0] != ':' && line[0] != '+')) return false;
        for (size_t i = 0; i < rule.size(); ++i)
            if (rule[i] == '+' && line[i] != line[0]) return false;
        return true;
    };
    std::istringstream in(report);
    std::string rule;
    int rules = 0;  // of the open table; 0 outside one
    for (std::string line; std::getline(in, line);) {
        const bool is_rule = line.rfind("+-", 0) == 0;
        if (rules == 0) {
            if (is_rule) {
                rules = 1;
                rule = line;
            }
            continue;
        }
        if (!framed(line, rule)) faults += "line out of frame: " + line + "\n";
        if (is_rule) rules = rules == 2 ? 0 : rules + 1;
    }
    return faults;
}

// The two-register loop, its power-up values ignored, from the command line.
// Placed by file order over logic blocks, the loop has register sites
// everywhere and the limit folder explains it as an RTL loop through r1 and
// r2; without the filler chain and placed straight from BLIF, it packs into
// one logic block, whose input muxes hold the loop's register sites: its
// registers move into them, and the limit is the loop through those.
TEST_F(RtmHostRetime, LimitFolderExplainsTheLoopOfTwoRegisters)
{
    write("loop.blif", rtm_test_spread_loop_blif("r1", "r2"));
    write("packed.blif", rtm_test_spread_loop_blif("r1", "r2", 1));
    write("dont_care.ini", "RTM_INITIAL_CONDITION_DONT_CARE=on\n");
    const RUN import = run("import loop.blif -o loop.design.json --clock clk=1.5ns --placement file-order");
    ASSERT_EQ(import.status, 0) << import.err;
    const struct
    {
        const char* design;
        const char* reason;
        const char* kind;  // of the chain's registers
    } cases[] = {{"loop.design.json", "RTL Loop", "BLE REG"}, {"packed.blif --clock clk=1.5ns", "RTL Loop", "Tesso-REG"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.design);
        std::remove(path("r.txt").c_str());
        const RUN r = run("--ini dont_care.ini retime " + std::string(c.design) + " --report r.txt");
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        std::ifstream in(path("r.txt"));
        const std::string report((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::vector<std::vector<std::string>> limits = l_report_rows(report, "Retiming Limits");
        ASSERT_GE(limits.size(), 2u) << report;
        EXPECT_EQ(limits[1][0], "Clock Domain clk");
        EXPECT_EQ(limits[1][1], c.reason);
        std::vector<std::vector<std::string>> registers;
        for (const auto& row : l_report_rows(report, "Critical Chain Details"))
            if (row.size() == 4 && !row[2].empty() && row[2] != "Register ID")
                registers.push_back({row[1], row[2], row[3]});
        ASSERT_GE(registers.size(), 2u) << report;
        EXPECT_EQ(registers[0][0], c.kind);
        EXPECT_EQ(registers[1][0], c.kind);
        EXPECT_EQ(registers[0][1] + " " + registers[1][1], "#1 #2");
        const std::vector<std::vector<std::string>> advice =
            l_report_rows(report, "Recommendations for Critical Chain");
        ASSERT_GE(advice.size(), 2u) << report;
        EXPECT_EQ(advice[1][0], "The critical chain is limited by: " + std::string(c.reason));
        const size_t locate = report.find("\nLocate: critical_chain ");
        ASSERT_NE(locate, std::string::npos);
        const std::string locate_line = report.substr(locate + 1, report.find('\n', locate + 1) - locate - 1);
        if (std::string(c.reason) == "RTL Loop") {
            if (std::string(c.kind) == "BLE REG") {
                EXPECT_EQ(registers, (std::vector<std::vector<std::string>>{
                                     {"BLE REG", "#1", "r1"}, {"BLE REG", "#2", "r2"}, {"BLE REG", "#1", "r1"}}));
            }
            EXPECT_EQ(advice[3][0].rfind("The critical chain has a RTL loop that restricts retiming.", 0), 0u);
            // The handbook link shows its text and the page installed next to
            // the program.
            const std::string bin = RTM_HOST_BIN;
            const std::string page = bin.substr(0, bin.rfind('/')) + "/handbook/zentu_draveline_handbook.html";
            EXPECT_EQ(advice[4][0], "Refer to Loops (" + page +
                                        "#loops) in the Zentu Draveline Architecture High-Performance Design "
                                        "Handbook for more information.");
            EXPECT_TRUE(exists(page)) << page;
        }
        for (const auto& reg : registers)
            EXPECT_NE(locate_line.find("\"" + reg[2] + "\""), std::string::npos) << reg[2];
        // Links and markup are plain text; cells of several lines keep the
        // frame (the Retiming Limits recommendation has four).
        EXPECT_EQ(l_text_report_faults(report), "") << report;
    }
}

TEST_F(RtmHostRetime, RetimeStoppedByAnInternalErrorWritesNothing)
{
    // The developer aid ends a request without moves on an internal error.
    write("ie.ini", "rtm_ie_if_no_moves=on\n");
    const RUN r = run("retime " + l_design + " --ini " + path("ie.ini") + " --clock clk=5ns --out " +
                      path("o.design.json") + " --report " + path("r.txt") + " --json " + path("s.json"));
    EXPECT_EQ(r.status, 3) << r.out << r.err;
    EXPECT_NE(r.out.find("\nInternal Error: Sub-system: RTM, File: "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\nThe Tesso-Retimer did not perform any retiming moves. No retiming solution for the "
                         "current netlist.\nretime: stopped by an internal error\n"),
              std::string::npos)
        << r.out;
    EXPECT_FALSE(exists(path("o.design.json")));
    EXPECT_FALSE(exists(path("r.txt")));
    EXPECT_FALSE(exists(path("s.json")));
    EXPECT_FALSE(exists(path("retiming_completed")));
}

// The pre-cached clock map walks every dual-graph slot.
TEST_F(RtmHostRetime, PreCachedClockMapRunCompletes)
{
    for (const char* ini :
         {"RTM_CLOCK_MAP_PRE_CACHE=on\n", "RTM_CLOCK_MAP_PRE_CACHE=on\nRTM_CLOCK_MAP_UPDATE_MAP_ON_LOOKUP=on\n"}) {
        write("pre_cache.ini", ini);
        const RUN r = run("retime " + l_design + " --ini " + path("pre_cache.ini"));
        EXPECT_EQ(r.status, 0) << ini << r.out << r.err;
        EXPECT_NE(r.out.find("\nretime: succeeded\n"), std::string::npos) << ini << r.out;
    }
}

// --debug enables a host debug channel; the engine's log file needs its
// channel and its setting both.
TEST_F(RtmHostRetime, DebugChannelLetsTheEngineWriteItsLog)
{
    write("log.ini", "RTM_WRITE_LOG_FILE=on\nRTM_STOP_AFTER_FIRST_BUILD_WITH_RES=on\n");
    const RUN quiet = run("--ini " + path("log.ini") + " retime " + l_design);
    EXPECT_EQ(quiet.status, 0) << quiet.out << quiet.err;
    EXPECT_FALSE(exists(path("rtm_debug.log")));
    const RUN logged = run("--debug rtm=2 --ini " + path("log.ini") + " retime " + l_design);
    EXPECT_EQ(logged.status, 0) << logged.out << logged.err;
    std::ifstream log(path("rtm_debug.log"));
    std::string first;
    std::getline(log, first);
    EXPECT_EQ(first, "INIs set:");
    for (const std::string& bad : {"retime " + l_design + " --debug", "--debug rtm=x retime " + l_design,
                                   "--debug rtm=-1 retime " + l_design, "--debug =2 retime " + l_design}) {
        const RUN r = run(bad);
        EXPECT_EQ(r.status, 2) << bad;
        EXPECT_EQ(r.err.rfind("rtm-host: --debug", 0), 0u) << bad << ": " << r.err;
    }
}

// The project asks for multi-corner timing: setup at the slow model, hold at
// the fast one (the option policy of the stand-in's family turns the
// slow-cold choices off) or, when the settings ask for it, at the cold slow
// model; the model no list needs is unloaded.
TEST_F(RtmHostRetime, EngineTakesTheTimingModelsItsSettingsChoose)
{
    struct CASE
    {
        const char* settings;
        std::vector<std::string> logged;
    };
    const CASE cases[] = {
        {"", {"Hold corner: fast_1_950mv_0c", "Unloading unused corner slow_1_900mv_0c"}},
        {"RTM_SLOW_COLD_FOR_HOLD=on\n", {"Hold corner: slow_1_900mv_0c", "Unloading unused corner fast_1_950mv_0c"}},
        {"RTM_SLOW_COLD_FOR_HOLD=on\nRTM_SLOW_COLD_FOR_SETUP=on\n",
         {"Use slow cold slow_1_900mv_0c for setup", "Hold corner: slow_1_900mv_0c",
          "Unloading unused corner fast_1_950mv_0c"}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.settings);
        write("corners.ini",
              std::string("RTM_WRITE_LOG_FILE=on\nRTM_STOP_AFTER_FIRST_BUILD_WITH_RES=on\n") + c.settings);
        std::remove(path("rtm_debug.log").c_str());
        const RUN r = run("--debug rtm=2 --ini " + path("corners.ini") + " retime " + l_design);
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        std::ifstream in(path("rtm_debug.log"));
        std::vector<std::string> log;
        for (std::string line; std::getline(in, line);) log.push_back(line);
        std::vector<std::string> expected = {"multi-corner timing: true", "Setup corner: slow_1_900mv_85c"};
        expected.insert(expected.end(), c.logged.begin(), c.logged.end());
        for (const std::string& line : expected) EXPECT_EQ(std::count(log.begin(), log.end(), line), 1) << line;
        EXPECT_EQ(std::count(log.begin(), log.end(), "Use slow cold slow_1_900mv_0c for setup"),
                  c.logged.size() == 3 ? 1 : 0);
    }
}

TEST_F(RtmHostRetime, StopAfterFirstBuildSucceedsAndWritesItsOutputs)
{
    write("stop.ini", "RTM_STOP_AFTER_FIRST_BUILD_WITH_RES=on\n");
    const RUN r = run("retime " + l_design + " --ini " + path("stop.ini") + " --out " + path("o.design.json") +
                      " --report " + path("r.txt"));
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("Info (17966): Starting Tesso-Retimer operations.\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("17968"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\nafter: clock clk: fmax "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("retime: succeeded\n"), std::string::npos) << r.out;
    EXPECT_TRUE(exists(path("o.design.json")));
    std::ifstream report(path("r.txt"));
    std::stringstream text;
    text << report.rdbuf();
    EXPECT_NE(text.str().find("Info (17966)"), std::string::npos);
    // The lines and messages, the compile's report, the lines after.
    const size_t messages = text.str().find("Info (17966)");
    const size_t main_report = text.str().find("\n+ Compilation\n; Legal Notice ;\n");
    const size_t after = text.str().find("\nafter: clock clk: fmax ");
    EXPECT_LT(messages, main_report) << text.str();
    EXPECT_LT(main_report, after) << text.str();
    // Standard output shows the report only with --verbose.
    EXPECT_EQ(r.out.find("; Legal Notice ;"), std::string::npos) << r.out;
    std::remove(path("r.txt").c_str());
    const RUN verbose = run("--verbose retime " + l_design + " --ini " + path("stop.ini") + " --db " + path("db2") +
                            " --report " + path("r.txt"));
    EXPECT_EQ(verbose.status, 0) << verbose.err;
    EXPECT_NE(verbose.out.find(text.str()), std::string::npos) << verbose.out;
    // The retiming folder sits in the compile's report; the run's own
    // type-4 report went with the run.
    EXPECT_NE(text.str().find("\n+ Compilation||Retime Stage\n"), std::string::npos) << text.str();
    EXPECT_EQ(text.str().find("+ Timing Analyzer Workspace"), std::string::npos) << text.str();

    // The design written back reads again.
    const RUN again = run("analyze " + path("o.design.json"));
    EXPECT_EQ(again.status, 0) << again.err;
}

TEST_F(RtmHostRetime, ReportNamedHtmlHoldsTheSameContentAsHtml)
{
    write("stop.ini", "RTM_STOP_AFTER_FIRST_BUILD_WITH_RES=on\n");
    const RUN r = run("retime " + l_design + " --ini " + path("stop.ini") + " --report " + path("r.html"));
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    std::ifstream report(path("r.html"));
    std::stringstream text;
    text << report.rdbuf();
    const std::string html = text.str();
    EXPECT_EQ(html.rfind("<!DOCTYPE html>\n", 0), 0u) << html;
    const size_t messages = html.find("Info (17966)");
    const size_t main_report = html.find("<h2 id=\"compilation\">Compilation</h2>");
    const size_t after = html.find("after: clock clk: fmax ");
    EXPECT_LT(messages, main_report) << html;
    EXPECT_LT(main_report, after) << html;
    EXPECT_NE(html.find("</html>\n"), std::string::npos);
}

// The HTML report of a run with a limit folder, written into a directory of
// its own: every internal link finds its id, every handbook link its page
// and anchor, panel titles are the panels' own names, names with markup
// characters are escaped, and the slack histogram counts every endpoint
// before and after. The same run gives the same page.
TEST_F(RtmHostRetime, HtmlReportLinksResolveAndShowTheSlackHistogram)
{
    write("loop.blif", rtm_test_spread_loop_blif("r<1>", "r&2"));
    write("dont_care.ini", "RTM_INITIAL_CONDITION_DONT_CARE=on\n");
    ASSERT_EQ(::mkdir(path("reports").c_str(), 0777), 0);
    const RUN import = run("import loop.blif -o loop.design.json --clock clk=1.5ns --placement file-order");
    ASSERT_EQ(import.status, 0) << import.err;
    const RUN r = run("--ini dont_care.ini retime loop.design.json --report reports/r.html");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    std::ifstream in(path("reports/r.html"));
    const std::string html((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

    auto all = [&](const std::string& pattern) {
        std::vector<std::string> found;
        const std::regex re(pattern);
        for (std::sregex_iterator it(html.begin(), html.end(), re), end; it != end; ++it) found.push_back((*it)[1]);
        return found;
    };
    const std::vector<std::string> ids = all("id=\"([^\"]*)\"");
    const std::set<std::string> id_set(ids.begin(), ids.end());
    EXPECT_EQ(id_set.size(), ids.size());
    for (const std::string& target : all("href=\"#([^\"]*)\"")) EXPECT_EQ(id_set.count(target), 1u) << target;
    // Links out of the page: pages of the handbook, relative to the report.
    const std::vector<std::string> pages = all("href=\"([^\"#][^\"]*)\"");
    EXPECT_FALSE(pages.empty());
    for (const std::string& link : pages) {
        if (link.rfind("data:", 0) == 0) continue;
        const std::string file = path("reports/" + link.substr(0, link.find('#')));
        ASSERT_TRUE(exists(file)) << link;
        if (link.find('#') == std::string::npos) continue;
        std::ifstream page(file);
        const std::string text((std::istreambuf_iterator<char>(page)), std::istreambuf_iterator<char>());
        EXPECT_NE(text.find("id=\"" + link.substr(link.find('#') + 1) + "\""), std::string::npos) << link;
    }
    const std::string loops = "/handbook/zentu_draveline_handbook.html#loops\">Loops</a>";
    const size_t loops_at = html.find(loops);
    ASSERT_NE(loops_at, std::string::npos);
    const size_t href_at = html.rfind("href=\"", loops_at) + 6;
    const std::string handbook = html.substr(href_at, loops_at + 10 - href_at);
    EXPECT_EQ(handbook.rfind("../", 0), 0u) << handbook;
    EXPECT_NE(html.find("class=\"rdb-term\" href=\"" + handbook + "rtl-loop.html\">RTL Loop</a>"), std::string::npos);

    for (const std::string& heading : all("<h[1-6][^>]*>([^<]*)</h[1-6]>"))
        EXPECT_EQ(heading.find("||"), std::string::npos) << heading;
    EXPECT_NE(html.find("<h4 id=\"compilation-retime-stage-retiming-limit-details\">Retiming Limit Details</h4>"),
              std::string::npos);
    EXPECT_NE(html.find("<td class=\"rdb-advice\">The critical chain has a RTL loop that restricts retiming.\n   "
                        "Reduce the delay"),
              std::string::npos);
    EXPECT_NE(html.find("r&lt;1&gt;"), std::string::npos);
    EXPECT_NE(html.find("r&amp;2"), std::string::npos);
    EXPECT_EQ(html.find("r<1>"), std::string::npos);
    EXPECT_EQ(html.find("r&2"), std::string::npos);

    // The two registers' inputs are the endpoints; nothing moved. The worst
    // path is credited the pessimism of the row-clock stage both registers
    // share (102 ps of -732).
    EXPECT_EQ(all("<svg class=\"(rdb-histogram)\"").size(), 1u);
    EXPECT_EQ(all("<rect class=\"rdb-bar-(before)\"").size(), 2u);
    EXPECT_EQ(all("<rect class=\"rdb-bar-(after)\"").size(), 2u);
    EXPECT_NE(html.find("Endpoints with a constrained setup path: 2 before, 2 after; with negative slack: 2 before, 2 "
                        "after; worst slack -630 ps before, -630 ps after."),
              std::string::npos);

    const RUN again = run("--ini dont_care.ini retime loop.design.json --report reports/again.html --db db2");
    ASSERT_EQ(again.status, 0) << again.err;
    std::ifstream in_again(path("reports/again.html"));
    // The engine's statistics rows of run times differ from run to run.
    const std::regex times("<tr><td>[^<]*time[^<]*</td><td>[0-9.]*</td></tr>");
    EXPECT_TRUE(
        std::regex_replace(std::string((std::istreambuf_iterator<char>(in_again)), std::istreambuf_iterator<char>()),
                           times, "") == std::regex_replace(html, times, ""));
}

TEST_F(RtmHostRetime, BadEnginesAndDesignsGetOneLineAndExitTwo)
{
    struct CASE
    {
        std::string args;
        std::string message;
    };
    const CASE cases[] = {
        {"retime " + l_design + " --engine " + path("missing.so"), "cannot load the engine library"},
        {"retime " + l_design + " --engine " + std::string(RTMHOST_LIB), "has no rtm_utility_factory"},
        {"retime " + path("missing.blif"), "missing.blif"},
        {"retime", "retime needs exactly one design"},
        {"retime " + l_design + " --bogus", "unknown option '--bogus'"},
    };
    for (const CASE& c : cases) {
        const RUN r = run(c.args);
        EXPECT_EQ(r.status, 2) << c.args << "\n" << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.args << "\n" << r.err;
        EXPECT_EQ(lines(r.err), 1) << c.args << "\n" << r.err;
    }
}

TEST_F(RtmHostRetime, TclRunsScriptsWithTheEnginesPackageLoaded)
{
    write("script.tcl", "package require ::telvora::rtm_internal 1.0\n"
                        "puts \"skyhop [rtm_is_skyhop_enabled]\"\n"
                        "rtm_cfg RTM_FLOW_VERBOSE on\n"
                        "puts \"help [rtm_dump_atom_netlist -help]\"\n");
    const RUN r = run("tcl " + path("script.tcl") + " " + l_design);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("skyhop 0\n"), std::string::npos) << r.out;

    // Without a design the project has an empty one.
    const RUN empty = run("tcl " + path("script.tcl"));
    EXPECT_EQ(empty.status, 0) << empty.out << empty.err;
    EXPECT_NE(empty.out.find("skyhop 0\n"), std::string::npos) << empty.out;
}

// A script error names the script and the line of its command that failed
// (also when the error comes from inside a procedure), then Tcl's trace;
// exit 2. An error of a host command carries its exit status as errorcode.
TEST_F(RtmHostRetime, TclScriptErrorGivesTheScriptsLineAndExitTwo)
{
    write("failing.tcl", "puts started\n"
                         "proc check {} {\n"
                         "    error {script failed}\n"
                         "}\n"
                         "\n"
                         "check\n");
    const RUN failing = run("tcl failing.tcl");
    EXPECT_EQ(failing.status, 2);
    EXPECT_EQ(failing.out, "started\n");
    EXPECT_EQ(failing.err.rfind("failing.tcl:6: script failed\n", 0), 0u) << failing.err;
    EXPECT_NE(failing.err.find("(procedure \"check\" line 2)"), std::string::npos) << failing.err;

    write("code.tcl", "catch {rtmhost_retime --bogus} message options\n"
                      "puts \"$message | [dict get $options -errorcode]\"\n"
                      "catch {rtmhost_analyze --corner nowhere} message\n"
                      "puts $message\n");
    const RUN code = run("tcl code.tcl " + l_design);
    EXPECT_EQ(code.status, 0) << code.err;
    EXPECT_EQ(code.out, "unknown option '--bogus' for rtmhost_retime | RTMHOST EXIT 2\n" + l_design +
                            ": no corner named 'nowhere' (corners: slow, fast, slow_cold)\n");
}

// What the script's engine commands post is printed after the script: the
// beneficial-skew command's fmax summaries (with report_fmax_per_phase) show
// the clock before and after its clock-edge delays.
TEST_F(RtmHostRetime, TclPrintsWhatTheEngineCommandsPost)
{
    const std::string s5378 = std::string(RTM_SOURCE_DIR) + "/examples/iscas89/s5378.blif";
    write("summaries.ini", "ALLOW_POWER_UP_DONT_CARE=ON\nRTM_RACAD_RESTRICT_REGS_WITH_IC=off\n"
                           "report_fmax_per_phase=on\n");
    write("bskew.tcl", "rtm_run_beneficial_skew_analysis\nputs done\n");
    const RUN r = run("--ini summaries.ini tcl bskew.tcl " + s5378 + " --clock clk=2ns");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(r.out, m,
                                  std::regex("^done\nInfo \\(0\\): Fmax Summary\nInfo \\(0\\): Clock clk: Fmax "
                                             "([0-9.]+) MHz\nInfo \\(0\\): Fmax Summary\nInfo \\(0\\): Clock clk: "
                                             "Fmax ([0-9.]+) MHz\n$")))
        << r.out;
    EXPECT_LT(std::stod(m.str(1)), std::stod(m.str(2))) << r.out;
    // -q prints errors only.
    const RUN quiet = run("-q --ini summaries.ini tcl bskew.tcl " + s5378 + " --clock clk=2ns");
    ASSERT_EQ(quiet.status, 0) << quiet.err;
    EXPECT_EQ(quiet.out, "done\n");
}

// rtmhost_analyze and rtmhost_retime give the figures rtm-host analyze and
// rtm-host retime print for the same design and options; a request starts
// from the open design's file, so a second one gives the same, and the open
// design is that file again afterwards.
TEST_F(RtmHostRetime, TclAnalyzeAndRetimeReturnTheCommandLinesFigures)
{
    const std::string s5378 = std::string(RTM_SOURCE_DIR) + "/examples/iscas89/s5378.blif";
    const std::string dc = " --ini " + std::string(RTM_SOURCE_DIR) + "/examples/power_up_dont_care.ini ";
    const RUN analyze = run("analyze " + s5378 + " --clock clk=2ns");
    const RUN retime = run(dc + "retime " + s5378 + " --clock clk=2ns --db db1 --report r.txt");
    ASSERT_EQ(analyze.status, 0) << analyze.err;
    ASSERT_EQ(retime.status, 0) << retime.out << retime.err;
    std::smatch m;
    // analyze: the clock's and the corners' lines, as the script prints them.
    std::string expected;
    ASSERT_TRUE(std::regex_search(analyze.out, m,
                                  std::regex("clock clk: fmax ([0-9.]+) MHz, setup WNS (-?[0-9]+) ps, hold WNS "
                                             "(-?[0-9]+) ps\n")));
    expected += "analyze " + m.str(1) + " " + m.str(2) + " " + m.str(3) + "\n";
    std::string text = analyze.out;
    const std::regex corner("corner ([a-z_]+) \\([^)]*\\): setup WNS (-?[0-9]+) ps, hold WNS (-?[0-9]+) ps\n");
    for (; std::regex_search(text, m, corner); text = m.suffix())
        expected += "corner " + m.str(1) + " " + m.str(2) + " " + m.str(3) + "\n";
    // retime: the summary's figures.
    ASSERT_TRUE(std::regex_search(
        retime.out, m,
        std::regex("summary: clock clk: target 2.000 ns \\(500.00 MHz\\), fmax ([0-9.]+) MHz -> ([0-9.]+) MHz "
                   "\\(\\+([0-9.]+)%\\), after: setup WNS (-?[0-9]+) ps, hold WNS (-?[0-9]+) ps\n"
                   "summary: clock clk: the critical chain is limited by ([^\n]+)\n"
                   "(?:summary: a critical chain [^\n]+\n)?"
                   "summary: registers: ([0-9]+) moves?; ([0-9]+) -> ([0-9]+) registers \\(([0-9]+) new, ([0-9]+) "
                   "removed\\), ([0-9]+) in routing elements")))
        << retime.out;
    expected += "retime 2000 " + m.str(1) + " " + m.str(2) + " " + m.str(3) + " " + m.str(4) + " " + m.str(5) + " {" +
                m.str(6) + "}\n";
    expected += "registers moves " + m.str(7) + " before " + m.str(8) + " after " + m.str(9) + " new " + m.str(10) +
                " removed " + m.str(11) + " in_routing_elements " + m.str(12) + "\n";
    std::smatch fmax;
    std::regex_search(analyze.out, fmax, std::regex("fmax ([0-9.]+) MHz"));
    expected += "files report r.txt design {} blif {} database db2 json {}\nagain 1\nopen " + fmax.str(1) + "\n";

    write("figures.tcl",
          "set a [rtmhost_analyze]\n"
          "puts \"analyze [dict get $a clocks clk fmax_mhz] [dict get $a clocks clk setup_wns_ps] "
          "[dict get $a clocks clk hold_wns_ps]\"\n"
          "dict for {c v} [dict get $a corners] {puts \"corner $c [dict get $v setup_wns_ps] "
          "[dict get $v hold_wns_ps]\"}\n"
          "set r [rtmhost_retime --db db2 --report r.txt]\n"
          "set k [dict get $r clocks clk]\n"
          "puts \"retime [dict get $k target_ps] [dict get $k fmax_before_mhz] [dict get $k fmax_after_mhz] "
          "[dict get $k gain_percent] [dict get $k setup_wns_ps] [dict get $k hold_wns_ps] {[dict get $k limit]}\"\n"
          "puts \"registers [dict get $r registers]\"\n"
          "puts \"files [dict get $r files]\"\n"
          "set again [rtmhost_retime --db db3]\n"
          "puts \"again [expr {[dict get $again clocks clk fmax_after_mhz] == [dict get $k fmax_after_mhz]}]\"\n"
          "puts \"open [dict get [rtmhost_analyze] clocks clk fmax_mhz]\"\n");
    const RUN tcl = run("-q" + dc + "tcl figures.tcl " + s5378 + " --clock clk=2ns");
    ASSERT_EQ(tcl.status, 0) << tcl.out << tcl.err;
    // -q leaves the requests' result lines, in order with the script's own.
    expected.insert(expected.find("\nretime ") + 1, "retime: succeeded\n");
    expected.insert(expected.find("\nagain ") + 1, "retime: succeeded\n");
    EXPECT_EQ(tcl.out, expected);
}

// rtmhost_retime passes the command line's request options on: --json
// writes the same figures the dict returns, --early runs the early request
// on the BLIF imported placed, and --early with --router is refused as
// rtm-host retime refuses it.
TEST_F(RtmHostRetime, TclRetimeTakesTheRequestOptionsOfTheCommandLine)
{
    write("options.tcl",
          "catch {rtmhost_retime --early --router} message options\n"
          "puts \"refused: $message | [dict get $options -errorcode]\"\n"
          "set r [rtmhost_retime --json s.json --db db1]\n"
          "set k [dict get $r clocks clk]\n"
          "puts \"json: [dict get $r files json] [dict get $k fmax_after_mhz] [dict get $k setup_wns_ps] "
          "[dict get $r registers after]\"\n"
          "set e [rtmhost_retime --early --db db2]\n"
          "puts \"early: [dict get $e files database]\"\n");
    const RUN r = run("tcl options.tcl " + l_design + " --clock clk=2ns");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("refused: retime: --early and --router exclude each other | RTMHOST EXIT 2\n"),
              std::string::npos)
        << r.out;
    const nlohmann::json j = nlohmann::json::parse(rtm_test_read_file(path("s.json")));
    ASSERT_EQ(j["clocks"].size(), 1u);
    const nlohmann::json& k = j["clocks"][0];
    std::string fmax = k["after"]["fmax"].get<std::string>();
    fmax = fmax.substr(0, fmax.find(" MHz"));
    EXPECT_NE(r.out.find("json: s.json " + fmax + " " + std::to_string(k["after"]["setup_wns_ps"].get<int>()) + " " +
                         std::to_string(j["registers"]["after"].get<int>()) + "\n"),
              std::string::npos)
        << r.out;
    const size_t early = r.out.find("early retime: ");
    ASSERT_NE(early, std::string::npos) << r.out;
    EXPECT_NE(r.out.find("early: db2\n", early), std::string::npos) << r.out;
}

// The project assignments users write, in the design file's "assignments"
// map or in the settings file, which wins: the engine's project snapshot
// reads them (the report's settings panel lists them, and s5378 moves
// registers only with power-ups don't care). A value that does not parse
// refuses the run; a name that is no assignment is warned about.
TEST_F(RtmHostRetime, ProjectAssignmentsComeFromTheDesignFileAndTheSettingsFile)
{
    const std::string s5378 = std::string(RTM_SOURCE_DIR) + "/examples/iscas89/s5378.blif";
    ASSERT_EQ(run("import " + s5378 + " -o plain.design.json").status, 0);
    const std::string plain = rtm_test_read_file(path("plain.design.json"));
    const std::string tail = "\"assignments\":{}";
    ASSERT_NE(plain.find(tail), std::string::npos);
    const std::string warning = ": warning: setting 'ALLOW_POWER_UP_DONTCARE' was not read by this command";
    struct CASE
    {
        const char* design_assignments;  // the map's members
        const char* ini;
        int status;
        const char* row;   // the settings panel's row, "" for none
        bool moves;
        std::string err;   // a line stderr holds
    };
    const CASE cases[] = {
        {"\"ALLOW_POWER_UP_DONT_CARE\":\"ON\"", "", 0, "Allow Power-Up Don't Care ; On", true, ""},
        {"\"ALLOW_POWER_UP_DONT_CARE\":\"on\"", "ALLOW_POWER_UP_DONT_CARE=off\n", 0,
         "Allow Power-Up Don't Care ; Off", false, ""},
        {"", "# by hand\nallow_power_up_dont_care = Yes\n", 0, "Allow Power-Up Don't Care ; On", true, ""},
        {"", "IGNORE_REGISTER_POWER_UP_INITIALIZATION=on\n", 0, "Ignore Register Power-Up Initialization ; On",
         true, ""},
        {"\"ALLOW_POWER_UP_DONT_CARE\":\"maybe\"", "", 2, "", false,
         "d.design.json: assignment 'ALLOW_POWER_UP_DONT_CARE': 'maybe' is not ON or OFF\n"},
        {"", "\nALLOW_POWER_UP_DONT_CARE=maybe\n", 2, "", false,
         "rtm-host: s.ini:2: setting 'ALLOW_POWER_UP_DONT_CARE': 'maybe' is not ON or OFF\n"},
        {"\"RETIME_HARDER\":\"on\"", "ALLOW_POWER_UP_DONTCARE=on\n", 0, "", false,
         "d.design.json: warning: assignment 'RETIME_HARDER' is not a project assignment of the host "
         "(ALLOW_POWER_UP_DONT_CARE, IGNORE_REGISTER_POWER_UP_INITIALIZATION); it has no effect\n"},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(std::string(c.design_assignments) + " | " + c.ini);
        std::string design = plain;
        design.replace(design.find(tail), tail.size(), "\"assignments\":{" + std::string(c.design_assignments) + "}");
        write("d.design.json", design);
        write("s.ini", c.ini);
        std::filesystem::remove_all(path("db"));
        std::remove(path("r.txt").c_str());
        const RUN r = run("--ini s.ini retime d.design.json --clock clk=2ns --report r.txt");
        ASSERT_EQ(r.status, c.status) << r.out << r.err;
        if (!c.err.empty()) {
            EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
        }
        if (c.status != 0) {
            EXPECT_EQ(r.out, "");
            continue;
        }
        EXPECT_EQ(r.err.find(warning) != std::string::npos, std::string(c.ini).find("DONTCARE") != std::string::npos)
            << r.err;
        std::vector<std::string> rows;
        for (const auto& row : l_report_rows(rtm_test_read_file(path("r.txt")), "Retime Settings"))
            if (row.size() == 2 && row[0].find("Power-Up") != std::string::npos) rows.push_back(row[0] + " ; " + row[1]);
        EXPECT_EQ(rows, std::string(c.row).empty() ? std::vector<std::string>{} : std::vector<std::string>{c.row});
        EXPECT_EQ(r.out.find("summary: registers: none moved;") == std::string::npos, c.moves) << r.out;
        // The table of the settings read lists the assignments set there
        // only.
        std::vector<std::string> read;
        for (const auto& row : l_report_rows(rtm_test_read_file(path("r.txt")), "Retime INI Usage"))
            if (row.size() == 2 && design_find_project_assignment(row[0]) != nullptr) read.push_back(row[0]);
        std::string ini = c.ini;
        for (char& ch : ini) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        const bool set = ini.find("_POWER_UP_") != std::string::npos && ini.find("DONTCARE") == std::string::npos;
        EXPECT_EQ(read.size(), set ? 1u : 0u) << c.ini;
    }
}

}  // namespace

// Outputs that cannot be right stop the command before the engine loads:
// the engine named here does not exist, so reaching it would say so.
TEST_F(RtmHostRetime, BadOutputsAndThreadCountsExitTwoBeforeTheEngineLoads)
{
    write("in.design.json", "{}");
    ::mkdir(path("dir").c_str(), 0777);
    ::mkdir(path("dir.json").c_str(), 0777);
    // Anything but a regular file, reached directly or through a link.
    ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0666), 0);
    ASSERT_EQ(::symlink("fifo", path("to_fifo.blif").c_str()), 0);
    const std::string engine = " --engine " + path("missing.so");
    const std::string in = path("in.design.json");
    struct CASE
    {
        std::string args;
        std::string err;
    };
    const CASE cases[] = {
        {in + " --out " + path("o.json"),
         "rtm-host: --out needs a file name ending in .design.json, not '" + path("o.json") + "'\n"},
        {in + " --out-blif " + path("o.txt"),
         "rtm-host: --out-blif needs a file name ending in .blif, not '" + path("o.txt") + "'\n"},
        {in + " --out " + in, "rtm-host: --out '" + in + "' names the input '" + in + "'\n"},
        {"in.design.json --report ./dir/../in.design.json",
         "rtm-host: --report './dir/../in.design.json' names the input 'in.design.json'\n"},
        {in + " --out " + path("o.design.json") + " --report " + path("o.design.json"),
         "rtm-host: --report '" + path("o.design.json") + "' and --out '" + path("o.design.json") +
             "' name the same file\n"},
        {in + " --out-blif " + path("none/o.blif"),
         "rtm-host: --out-blif '" + path("none/o.blif") + "': the directory '" + path("none") + "' does not exist\n"},
        {in + " --report /proc/r.txt", "rtm-host: --report '/proc/r.txt': the directory '/proc' is not writable ("},
        {in + " --report " + path("dir"), "rtm-host: --report '" + path("dir") + "' is a directory\n"},
        {in + " --report " + path("fifo"), "rtm-host: --report '" + path("fifo") + "' is not a regular file\n"},
        {in + " --out-blif " + path("to_fifo.blif"), "rtm-host: --out-blif '" + path("to_fifo.blif") +
                                                         "' (a link to '" + path("fifo") +
                                                         "') is not a regular file\n"},
        {"--threads 0 " + in, "rtm-host: --threads needs a positive integer, not '0'\n"},
        {in + " --threads two", "rtm-host: --threads needs a positive integer, not 'two'\n"},
        {in + " --threads", "rtm-host: --threads needs a value\n"},
        {in + " --json " + path("s.txt"),
         "rtm-host: --json needs a file name ending in .json, not '" + path("s.txt") + "'\n"},
        {in + " --json " + path("dir.json"), "rtm-host: --json '" + path("dir.json") + "' is a directory\n"},
        {in + " --json " + in, "rtm-host: --json '" + in + "' names the input '" + in + "'\n"},
    };
    for (const CASE& c : cases) {
        const RUN r = run("retime" + engine + " " + c.args);
        EXPECT_EQ(r.status, 2) << c.args << "\n" << r.err;
        EXPECT_EQ(r.err.substr(0, c.err.size()), c.err) << c.args;
        EXPECT_EQ(lines(r.err), 1) << r.err;
        EXPECT_EQ(r.out, "") << c.args;
    }
    EXPECT_EQ(rtm_test_read_file(in), "{}");
    EXPECT_FALSE(exists(path("o.design.json")));
    EXPECT_FALSE(exists(path("o.blif")));
    struct stat st;
    EXPECT_TRUE(::stat(path("fifo").c_str(), &st) == 0 && S_ISFIFO(st.st_mode));
    EXPECT_TRUE(::lstat(path("to_fifo.blif").c_str(), &st) == 0 && S_ISLNK(st.st_mode));
}

// An engine option set outside what its type or meaning takes is refused
// with one line naming the file's line, the option, its value and its range,
// before anything runs; at the bounds the run goes through. A thread count
// above the cores is capped with a note.
TEST_F(RtmHostRetime, EngineSettingsOutOfRangeExitTwoBeforeTheRun)
{
    const std::string int_range = " is out of range: it takes an integer of ";
    const struct
    {
        const char* setting;
        std::string err;  // after "FILE:2: setting "
    } bad[] = {
        {"RTM_HEURISTIC_ERROR_HIST_SIZE=0",
         "RTM_HEURISTIC_ERROR_HIST_SIZE=0" + int_range + "1 to 2147483647, the width of a histogram bucket"},
        {"RTM_MAX_NON_SHC_ITERATIONS=-1",
         "RTM_MAX_NON_SHC_ITERATIONS=-1" + int_range + "1 to 2147483647, a number of iterations, at least one"},
        {"RTM_MAX_NON_SHC_ITERATIONS=0",
         "RTM_MAX_NON_SHC_ITERATIONS=0" + int_range + "1 to 2147483647, a number of iterations, at least one"},
        {"RTM_BASE_NUM_REG_PER_NODE=-1",
         "RTM_BASE_NUM_REG_PER_NODE=-1" + int_range + "1 to 127, the registers a routing element holds"},
        {"RTM_BASE_NUM_REG_PER_NODE=128",
         "RTM_BASE_NUM_REG_PER_NODE=128" + int_range + "1 to 127, the registers a routing element holds"},
        {"RTM_NON_DRIX_BASE_NUM_REG_PER_NODE=-1", "RTM_NON_DRIX_BASE_NUM_REG_PER_NODE=-1" + int_range +
                                                      "0 to 127, the registers a node other than a routing element holds"},
        {"rtm_flow_retimer_solver = 99",
         "RTM_FLOW_RETIMER_SOLVER=99" + int_range + "0 to 1, the solver: 0 cost scaling, 1 network simplex"},
        {"RTM_NETLIST_ID_OFFSET=2147483647",
         "RTM_NETLIST_ID_OFFSET=2147483647" + int_range + "0 to 1000000, the number of retiming ids held back"},
        // The type's own range and form.
        {"RTM_DUMP_JSON_BY_ATOM_ID=4294967296", "RTM_DUMP_JSON_BY_ATOM_ID=4294967296" + int_range +
                                                    "-2147483648 to 2147483647"},
        {"RTM_SHC_ABS_SLACK_TARGET=2x", "RTM_SHC_ABS_SLACK_TARGET=2x is not an integer"},
        {"RTM_RETIME_RAMS=maybe", "RTM_RETIME_RAMS=maybe is not a boolean (on, off, true, false, yes, no, 1 or 0)"},
        {"RTM_ITERATION_CUTOFF_RATIO=nan", "RTM_ITERATION_CUTOFF_RATIO=nan is not a number"},
    };
    for (const auto& c : bad) {
        SCOPED_TRACE(c.setting);
        write("bad.ini", std::string("# engine\n") + c.setting + "\n");
        for (const std::string& args : {"--ini bad.ini retime " + l_design, "retime " + l_design + " --ini bad.ini"}) {
            const RUN r = run(args + " --clock clk=5ns --db db");
            EXPECT_EQ(r.status, 2) << r.err;
            EXPECT_EQ(r.err, "rtm-host: bad.ini:2: setting " + c.err + "\n");
            EXPECT_EQ(r.out, "");
        }
    }
    EXPECT_FALSE(exists(path("db")));
    write("good.ini", "RTM_STOP_AFTER_FIRST_BUILD_WITH_RES=on\nRTM_HEURISTIC_ERROR_HIST_SIZE=1\n"
                      "RTM_MAX_NON_SHC_ITERATIONS=1\nRTM_FLOW_RETIMER_SOLVER=0\nRTM_NETLIST_ID_OFFSET=1000000\n"
                      "RTM_BASE_NUM_REG_PER_NODE=127\nRTM_NON_DRIX_BASE_NUM_REG_PER_NODE=127\n"
                      "RTM_RETIME_RAMS=Yes\nRTM_DUMP_JSON_BY_ATOM_ID=0x10\nRTM_ITERATION_CUTOFF_RATIO=0.5\n"
                      "RTM_SHC_ABS_SLACK_TARGET=\nSOME_HOST_SETTING=anything\n");
    const RUN good = run("--threads 2147483647 retime " + l_design + " --ini good.ini --clock clk=5ns --db db");
    EXPECT_EQ(good.status, 0) << good.out << good.err;
    EXPECT_NE(good.err.find("rtm-host: note: --threads 2147483647 is more than the "), std::string::npos) << good.err;
}

// A successful request writes every output; the BLIF reads back through
// import into a design that times like the input, and one thread writes what
// all cores write.
TEST_F(RtmHostRetime, SuccessfulRunWritesEveryOutputTheSameForAnyThreadCount)
{
    write("stop.ini", "RTM_STOP_AFTER_FIRST_BUILD_WITH_RES=on\n");
    const std::string ram = path("ram.blif");
    write("ram.blif", ".model ramtest\n.inputs a b c clk\n.outputs o1 o2\n"
                      ".latch a qa re clk 0\n.latch b qb re clk 1\n.names qa qb n1\n10 1\n01 1\n"
                      ".subckt single_port_ram clk=clk we=qa addr[0]=qb addr[1]=n1 data[0]=c out[0]=r0\n"
                      ".latch r0 o1 re clk 0\n.names r0 qb o2\n11 1\n.end\n");
    for (const std::string& design : {l_design, ram}) {
        SCOPED_TRACE(design);
        std::string first_json, first_blif;
        for (const char* threads : {"", " --threads 1"}) {
            const RUN r = run("retime " + design + " --ini " + path("stop.ini") + threads + " --out " +
                              path("o.design.json") + " --out-blif " + path("o.blif") + " --report " + path("r.txt"));
            ASSERT_EQ(r.status, 0) << r.out << r.err;
            const std::string json = rtm_test_read_file(path("o.design.json")), blif = rtm_test_read_file(path("o.blif"));
            EXPECT_EQ(rtm_test_read_file(path("r.txt")).rfind("before: clock clk: fmax ", 0), 0u);
            if (first_json.empty()) {
                first_json = json;
                first_blif = blif;
            } else {
                EXPECT_TRUE(json == first_json);
                EXPECT_EQ(blif, first_blif);
            }
        }
        EXPECT_NE(first_blif.find("\n.latch "), std::string::npos) << first_blif;

        const RUN imported = run("import " + path("o.blif") + " -o " + path("again.design.json"));
        ASSERT_EQ(imported.status, 0) << imported.err;
        const RUN before = run("analyze " + design);
        const RUN after = run("analyze " + path("again.design.json"));
        ASSERT_EQ(after.status, 0) << after.err;
        EXPECT_EQ(after.out.substr(0, after.out.find("\nsummary")), before.out.substr(0, before.out.find("\nsummary")));
        // No temporary is left beside the outputs.
        int entries = 0;
        for (const auto& e : std::filesystem::directory_iterator(m_dir))
            entries += e.path().filename().string()[0] == '.';
        EXPECT_EQ(entries, 0);
    }
}

// A run that stops on an internal error leaves outputs that were there
// before as they were, and the input untouched.
TEST_F(RtmHostRetime, FailedRunLeavesExistingOutputsAndTheInputAsTheyWere)
{
    ASSERT_EQ(run("import " + l_design + " -o " + path("in.design.json")).status, 0);
    const std::string input = rtm_test_read_file(path("in.design.json"));
    for (const char* name : {"o.design.json", "o.blif", "r.txt", "s.json"}) write(name, "old");
    write("ie.ini", "rtm_ie_if_no_moves=on\n");
    const RUN r =
        run("retime " + path("in.design.json") + " --ini " + path("ie.ini") + " --out " + path("o.design.json") +
            " --out-blif " + path("o.blif") + " --report " + path("r.txt") + " --json " + path("s.json"));
    EXPECT_EQ(r.status, 3) << r.out << r.err;
    for (const char* name : {"o.design.json", "o.blif", "r.txt", "s.json"})
        EXPECT_EQ(rtm_test_read_file(path(name)), "old") << name;
    EXPECT_EQ(rtm_test_read_file(path("in.design.json")), input);
    int entries = 0;
    for (const auto& e : std::filesystem::directory_iterator(m_dir)) entries += e.path().filename().string()[0] == '.';
    EXPECT_EQ(entries, 0);
}

// SIGTERM during a retime and SIGINT during a Tcl script, each sent once
// the run's work directory exists: the run removes what it made (work
// directory, temporaries) and exits 143 or 130. A script's exit removes
// them too.
TEST_F(RtmHostRetime, SignalsAndExitsEndTheRunWithoutLeftovers)
{
    namespace fs = std::filesystem;
    write("wait.tcl", "close [open ready w]\nafter 600000\n");
    write("exit.tcl", "exit 4\n");
    const std::string s9234 = std::string(RTM_SOURCE_DIR) + "/examples/iscas89/s9234.blif";
    struct CASE
    {
        std::vector<std::string> args;
        int signal;
        int status;
    };
    const CASE cases[] = {
        {{"retime", s9234, "--out", "o.design.json", "--out-blif", "o.blif", "--report", "r.txt"}, SIGTERM, 143},
        {{"tcl", "wait.tcl", s9234}, SIGINT, 130},
        {{"tcl", "exit.tcl", s9234}, 0, 4},
    };
    fs::create_directories(path("tmp"));
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.args[0]);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (::chdir(m_dir.c_str()) != 0) ::_exit(99);
            ::setenv("TMPDIR", path("tmp").c_str(), 1);
            std::freopen(path("out.txt").c_str(), "w", stdout);
            std::freopen(path("err.txt").c_str(), "w", stderr);
            std::vector<char*> argv{const_cast<char*>(RTM_HOST_BIN)};
            for (const std::string& a : c.args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            ::execv(RTM_HOST_BIN, argv.data());
            ::_exit(98);
        }
        // The work directory exists (and, for the script, the script runs).
        auto started = [&] {
            if (c.args[0] == "tcl") return exists(path("ready"));
            return !fs::is_empty(path("tmp"));
        };
        for (int i = 0; c.signal != 0 && i < 60000 && !started() && ::waitpid(child, nullptr, WNOHANG) == 0; ++i)
            ::usleep(1000);
        if (c.signal != 0) ::kill(child, c.signal);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == c.status) << status << "\n" << rtm_test_read_file(path("err.txt"));
        EXPECT_TRUE(fs::is_empty(path("tmp")));
        for (const auto& e : fs::recursive_directory_iterator(m_dir))
            EXPECT_EQ(e.path().filename().string().find(".tmp."), std::string::npos) << e.path();
        std::remove(path("ready").c_str());
    }
}

namespace {

// The example sweep runs as its comment says: one line per request, power-ups
// kept moving nothing, don't care moving registers.
TEST_F(RtmHostRetime, ExampleSweepRetimesAtEachTargetAndSetting)
{
    const std::string examples = std::string(RTM_SOURCE_DIR) + "/examples/";
    const RUN r = run("-q tcl " + examples + "sweep.tcl " + examples + "iscas89/s5378.blif");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    std::istringstream in(r.out);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        if (line != "retime: succeeded") lines.push_back(line);
    ASSERT_EQ(lines.size(), 4u) << r.out;
    const std::regex line("sweep: clock clk target [0-9]+MHz dont_care (OFF|ON): fmax ([0-9.]+) -> ([0-9.]+) MHz "
                          "\\([-0-9.]+%\\), setup WNS -?[0-9]+ ps, ([0-9]+) moves, limit .+");
    for (size_t i = 0; i < lines.size(); ++i) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(lines[i], m, line)) << lines[i];
        EXPECT_EQ(m.str(1), i < 2 ? "OFF" : "ON");
        if (i < 2) {
            EXPECT_EQ(m.str(2) + " " + m.str(4), m.str(3) + " 0") << lines[i];
        } else {
            EXPECT_GT(std::stoi(m.str(4)), 0) << lines[i];
        }
    }
    EXPECT_TRUE(exists(path("sweep_db")));
}

}  // namespace
