// rtm-host analyze and import, run as a user runs them; its help, version
// and clock parsing.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <regex>

#include <nlohmann/json.hpp>

#include "tests/support/rtm_test_command.h"
#include "tests/support/rtm_test_generated_blif.h"
#include "tools/rtm_host/rtm_host_common.h"

namespace {

// The path ends in a slash, so callers append a bare file name such as "s27.blif".
const std::string l_examples = std::string(RTM_SOURCE_DIR) + "/examples/iscas89/";

using RUN = RTM_TEST_COMMAND_RUN;

// Runs the program once with these arguments and hands back its exit status and the text of both
// streams. The tests below go through here whenever they need the real command line rather than a
// single function.
RUN l_run(const std::string& args)
{
    // The process id keeps test processes that run side by side from sharing capture files. Within
    // one process the names repeat, so runs must follow one another, and a result has to be taken
    // from the returned RUN, not from the files.
    const std::string base = testing::TempDir() + "h6cli_" + std::to_string(::getpid());
    return rtm_test_run_command(std::string(RTM_HOST_BIN) + " " + args, base + ".out", base + ".err");
}

// True if the path can be opened for reading, so an unreadable file counts as absent. Don't use it
// on a FIFO: opening one for reading waits for a writer, which is why the FIFO test asks the file
// system instead.
bool l_exists(const std::string& path) { return std::ifstream(path).good(); }

// The slack figure of "..., NAME WNS S ps" in a line.
int l_wns(const std::string& line, const std::string& name)
{
    // The trailing space in the pattern puts the figure right after it. For "setup" the number
    // starts 5 + 5 characters past the match, the second 5 being the length of " WNS ", and
    // std::stoi stops at the blank before "ps". A slack printed as N/A has no digits and makes
    // std::stoi throw.
    const size_t at = line.find(name + " WNS ");
    EXPECT_NE(at, std::string::npos) << line;
    // Without this test a missing name would pass npos plus an offset to substr. The expectation
    // above has already recorded the failure, so 0 is just a filler.
    return at == std::string::npos ? 0 : std::stoi(line.substr(at + name.size() + 5));
}

}  // namespace

// One line per clock (the worst over the corners), one per corner of the
// built-in model (the worst over the clocks), then the summary.
TEST(RtmHostCli, AnalyzePrintsOneLinePerClockAndPerCornerThenASummary)
{
    const RUN r = l_run("analyze " + l_examples + "s27.blif --clock clk=5ns");
    ASSERT_EQ(r.status, 0) << r.err;
    std::istringstream in(r.out);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    // One clock, three corners and the summary make five lines. This is an ASSERT because the
    // fixed indexes below would otherwise run past the vector.
    ASSERT_EQ(lines.size(), 5u) << r.out;
    // rfind with position 0 can match at the start alone, so a result of 0 means that the line
    // begins with this text. The same idiom is used for prefixes throughout these tests.
    EXPECT_EQ(lines[0].rfind("clock clk: fmax ", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find(" MHz, setup WNS "), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find(" ps, hold WNS "), std::string::npos) << lines[0];
    const char* corners[] = {"corner slow (slow_1_900mv_85c): setup WNS ", "corner fast (fast_1_950mv_0c): setup WNS ",
                             "corner slow_cold (slow_1_900mv_0c): setup WNS "};
    // Both minima start at the slow corner and are lowered over the three corner lines. As the
    // design has one clock, the results must equal the figures of that clock's own line.
    int setup = l_wns(lines[1], "setup"), hold = l_wns(lines[1], "hold");
    for (int i = 0; i < 3; ++i) {
        const std::string& line = lines[static_cast<size_t>(1 + i)];
        EXPECT_EQ(line.rfind(corners[i], 0), 0u) << line;
        setup = std::min(setup, l_wns(line, "setup"));
        hold = std::min(hold, l_wns(line, "hold"));
    }
    EXPECT_EQ(l_wns(lines[0], "setup"), setup);
    EXPECT_EQ(l_wns(lines[0], "hold"), hold);
    // Hold is worst at the fast corner, setup at the slow one; the cold slow
    // corner lies between.
    EXPECT_EQ(l_wns(lines[2], "hold"), hold);
    EXPECT_EQ(l_wns(lines[1], "setup"), setup);
    // Strictly less: the cold corner must not simply repeat the slow corner's hold figure. For
    // setup, equality is allowed.
    EXPECT_LT(l_wns(lines[3], "hold"), l_wns(lines[1], "hold"));
    EXPECT_GE(l_wns(lines[3], "setup"), l_wns(lines[1], "setup"));
    EXPECT_EQ(lines[4].rfind("summary: ", 0), 0u) << lines[4];
    EXPECT_NE(lines[4].find(", corners slow,fast,slow_cold, "), std::string::npos) << lines[4];
    // The skipped directive is reported once, with its line.
    EXPECT_NE(r.err.find("s27.blif:4: warning: directive '.wire_load_slope' is not used; skipped"), std::string::npos);
}

// --json holds what the lines say; a failed or refused run writes none.
TEST(RtmHostCli, AnalyzeJsonHoldsThePrintedFiguresAndIsWrittenOnlyOnSuccess)
{
    const std::string json = testing::TempDir() + "h6cli_" + std::to_string(::getpid()) + ".json";
    // Left without --corner, the run covers the three corners, which gives the same five-line
    // layout as above and three entries in the JSON array.
    const RUN r = l_run("analyze " + l_examples + "s298.blif --clock clk=3ns --json " + json);
    ASSERT_EQ(r.status, 0) << r.err;
    std::ifstream in(json);
    const nlohmann::json j = nlohmann::json::parse(in);
    // Removed as soon as it is parsed, so that the existence check after the failing run further
    // down can't be satisfied by this run's file.
    std::remove(json.c_str());
    std::istringstream out(r.out);
    std::vector<std::string> lines;
    for (std::string line; std::getline(out, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), 5u) << r.out;
    // Rebuilds the printed form from the JSON value: null stands for a slack that doesn't exist
    // and prints as N/A, while -120 gives "-120 ps". Calling get<int> on null would throw, hence
    // the test first.
    auto slack = [](const nlohmann::json& v) {
        return v.is_null() ? std::string("N/A") : std::to_string(v.get<int>()) + " ps";
    };
    ASSERT_EQ(j["clocks"].size(), 1u);
    const nlohmann::json& k = j["clocks"][0];
    EXPECT_EQ(k["target_ps"], 3000);
    // The whole line is rebuilt from JSON fields and compared exactly, so a change of wording,
    // order or rounding in either output shows up here. "fmax" is kept as the printed text and
    // "fmax_mhz" as a number; the next check ties the two together.
    EXPECT_EQ(lines[0], "clock " + k["name"].get<std::string>() + ": fmax " + k["fmax"].get<std::string>() +
                            ", setup WNS " + slack(k["setup_wns_ps"]) + ", hold WNS " + slack(k["hold_wns_ps"]));
    EXPECT_NEAR(k["fmax_mhz"].get<double>(), std::stod(k["fmax"].get<std::string>()), 1e-9);
    ASSERT_EQ(j["corners"].size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        const nlohmann::json& c = j["corners"][i];
        EXPECT_EQ(lines[1 + i], "corner " + c["name"].get<std::string>() + " (" + c["model"].get<std::string>() +
                                    "): setup WNS " + slack(c["setup_wns_ps"]) + ", hold WNS " +
                                    slack(c["hold_wns_ps"]));
    }
    EXPECT_NE(lines[4].find("worst setup slack " + slack(j["worst_setup_slack_ps"]) + ", worst hold slack " +
                            slack(j["worst_hold_slack_ps"]) + ", " + std::to_string(j["atoms"].get<int>()) +
                            " atoms, " + std::to_string(j["timing_edges"].get<int>()) + " timing edges"),
              std::string::npos)
        << lines[4];
    EXPECT_EQ(j["files"]["json"], json);

    // The arguments are well formed here, but the design has no corner of this name, so the run
    // fails after the option check. The JSON file must still not appear.
    const RUN failed = l_run("analyze " + l_examples + "s298.blif --corner typical --json " + json);
    EXPECT_EQ(failed.status, 2);
    EXPECT_FALSE(l_exists(json));
    // The name ends in .json.txt: having .json somewhere inside it isn't enough. The exact
    // comparison of the error text also shows that nothing else was printed.
    const RUN refused = l_run("analyze " + l_examples + "s298.blif --json " + json + ".txt");
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.err, "rtm-host: --json needs a file name ending in .json, not '" + json + ".txt'\n");
}

namespace {

// One path of a --paths report, its times in ps.
struct L_PATH_REPORT
{
    // The start and end hold the bare names, cut at the first blank, and the type holds the
    // report's own word, "max" for setup or "min" for hold.
    std::string type, start, end;
    std::vector<std::pair<int, int>> launch, capture;  // (delay, time) rows before each total
    int arrival = 0, required = 0, slack = 0;
    std::string verdict;
};

// Rounds instead of truncating, because a decimal fraction times 1000 can land just below the
// whole number and would lose a picosecond. "-0.125" gives -125. With integers the sums below can
// be compared exactly.
int l_ps(const std::string& ns) { return static_cast<int>(std::lround(std::stod(ns) * 1000.0)); }

// Reads the text line by line as a small state machine. A Startpoint line opens a new entry, and
// the later lines fill the last entry until the next Startpoint. What isn't recognised is passed
// over, so callers must check the number of paths and rows themselves.
std::vector<L_PATH_REPORT> l_path_reports(const std::string& out)
{
    std::vector<L_PATH_REPORT> paths;
    std::istringstream in(out);
    // A row has two figures, the delay and the running time; a total has one figure followed by a
    // fixed label. A total can't be taken for a row, since its label stands where the second
    // figure would have to be.
    const std::regex row("^ *(-?[0-9]+\\.[0-9]{3}) +(-?[0-9]+\\.[0-9]{3})   .*$");
    const std::regex total(
        "^ +(-?[0-9]+\\.[0-9]{3})   (data arrival time|data required time|slack \\((MET|VIOLATED)\\))$");
    // Decides where a row belongs, as launch and capture rows look alike. It moves from 1 to 2 at
    // the arrival total and from 2 to 3 at the required total.
    int section = 0;  // 1 launch, 2 capture, 3 totals
    for (std::string line; std::getline(in, line);) {
        std::smatch m;
        if (line.rfind("Startpoint: ", 0) == 0) {
            paths.emplace_back();
            // "Startpoint: " is 12 characters long, so the name begins at 12 and runs up to the
            // next blank. The same holds for the 10 characters of "Endpoint: " and the 11 of "Path
            // Type: " below.
            paths.back().start = line.substr(12, line.find(' ', 12) - 12);
            section = 1;
        } else if (paths.empty()) {
            // Lines ahead of the first Startpoint belong to no path, and paths.back() on an empty
            // vector would be undefined, so this test must come before the branches that use it.
            continue;
        } else if (line.rfind("Endpoint: ", 0) == 0) {
            paths.back().end = line.substr(10, line.find(' ', 10) - 10);
        } else if (line.rfind("Path Type: ", 0) == 0) {
            paths.back().type = line.substr(11);
        } else if (std::regex_match(line, m, row)) {
            (section == 1 ? paths.back().launch : paths.back().capture).emplace_back(l_ps(m[1]), l_ps(m[2]));
        } else if (std::regex_match(line, m, total)) {
            L_PATH_REPORT& p = paths.back();
            // Each of the two totals counts in its own section alone. If the label comes again in
            // the closing subtraction, the section is already past it and the first value stands.
            if (m[2] == "data arrival time" && section == 1) {
                p.arrival = l_ps(m[1]);
                section = 2;
            } else if (m[2] == "data required time" && section == 2) {
                p.required = l_ps(m[1]);
                // From here the slack line is the one still awaited. It is recognised by the third
                // group, which takes part in the match for no other label.
                section = 3;
            } else if (m[3].matched) {
                p.slack = l_ps(m[1]);
                p.verdict = m[3];
            }
        }
    }
    return paths;
}

}  // namespace

// The worst paths of a generated design: each row's time is the one before
// plus its delay, the last is the arrival (the required time on the
// capture side), the slack is their difference, and the worst path's slack
// is the analysis' worst slack; one path per endpoint, worst first, as
// --json gives them. --hold reports the worst hold paths the same way.
TEST(RtmHostCli, PathsReportTheWorstPathsElementByElement)
{
    const std::string base = testing::TempDir() + "h6cli_paths_" + std::to_string(::getpid());
    // One design serves both rounds of the loop and the refused runs after it, so it is deleted at
    // the very end.
    rtm_test_write_generated_blif(base + ".blif", 200, 6, 6);
    for (const bool hold : {false, true}) {
        SCOPED_TRACE(hold ? "hold" : "setup");
        // --hold is added in the second round only; the rest of the command is the same, and the
        // JSON file is overwritten by it.
        const RUN r = l_run("analyze " + base + ".blif --clock clk=1ns --paths 4 --json " + base + ".json" +
                            (hold ? " --hold" : ""));
        ASSERT_EQ(r.status, 0) << r.err;
        const std::vector<L_PATH_REPORT> paths = l_path_reports(r.out);
        // Exactly as many paths as asked for. The indexes used below, and the comparison with the
        // JSON array, depend on this count.
        ASSERT_EQ(paths.size(), 4u) << r.out;
        // Each path credits its clock pessimism on the capture side.
        size_t credits = 0;
        // Counts the label together with its line end, so other mentions of clock pessimism don't
        // match. Searching on from at + 1 is enough to get past the match just found.
        for (size_t at = r.out.find("   clock pessimism\n"); at != std::string::npos;
             at = r.out.find("   clock pessimism\n", at + 1))
            ++credits;
        EXPECT_EQ(credits, 4u) << r.out;
        // Takes the last "summary: " in the output, then reads the number behind the label for
        // this kind of check; std::stoi stops at " ps". The first path must have exactly this
        // slack.
        const std::string summary = r.out.substr(r.out.rfind("summary: "));
        const std::string worst = hold ? "worst hold slack " : "worst setup slack ";
        EXPECT_EQ(paths[0].slack, std::stoi(summary.substr(summary.find(worst) + worst.size()))) << summary;
        std::ifstream in(base + ".json");
        const nlohmann::json j = nlohmann::json::parse(in);
        ASSERT_EQ(j["paths"].size(), 4u);
        // Collects the endpoints met so far in this round. It lives inside the loop over setup and
        // hold because the same endpoint may well appear in both.
        std::set<std::string> ends;
        for (size_t i = 0; i < paths.size(); ++i) {
            const L_PATH_REPORT& p = paths[i];
            SCOPED_TRACE(p.start + " -> " + p.end);
            EXPECT_EQ(p.type, hold ? "min" : "max");
            for (const auto* rows : {&p.launch, &p.capture}) {
                ASSERT_GE(rows->size(), 2u);
                // The first row starts the running time from zero, so its delay and its time are
                // equal. This anchors the sums that the loop below checks row by row.
                EXPECT_EQ(rows->front().first, rows->front().second);  // the clock edge
                for (size_t k = 1; k < rows->size(); ++k)
                    EXPECT_EQ((*rows)[k].second, (*rows)[k - 1].second + (*rows)[k].first) << k;
            }
            EXPECT_GE(p.launch.size(), 4u);  // clock, network, start point, an edge at least
            EXPECT_EQ(p.launch.back().second, p.arrival);
            EXPECT_EQ(p.capture.back().second, p.required);
            // Setup data must arrive before the required time, hold data after it, so the
            // subtraction turns round. Setup with arrival 1200 and required 950 gives -250,
            // VIOLATED; hold with arrival 300 and required 120 gives 180, MET.
            EXPECT_EQ(p.slack, hold ? p.arrival - p.required : p.required - p.arrival);
            // A slack of exactly 0 counts as met.
            EXPECT_EQ(p.verdict, p.slack < 0 ? "VIOLATED" : "MET");
            if (i > 0) {
                // A larger slack is less critical, so worst first means that the slacks never fall
                // from one path to the next. Ties are allowed.
                EXPECT_GE(p.slack, paths[i - 1].slack);
            }
            // insert reports false in its second member when the name is already in the set.
            EXPECT_TRUE(ends.insert(p.end).second) << "a second path to " << p.end;
            const nlohmann::json& jp = j["paths"][i];
            EXPECT_EQ(jp["slack_ps"], p.slack);
            EXPECT_EQ(jp["endpoint"], p.end);
            EXPECT_EQ(jp["points"].back()["arrival_ps"], p.arrival);
            // The credit row follows the capture's clock network delay.
            ASSERT_GE(p.capture.size(), 3u);
            // The JSON holds the credit as an amount that isn't negative, while the report shows
            // its effect on the required time. A credit of 30 adds 30 for setup and takes off 30
            // for hold; either way the slack grows by 30.
            EXPECT_EQ(p.capture[2].first, hold ? -jp["clock_pessimism_ps"].get<int>() : jp["clock_pessimism_ps"].get<int>());
            EXPECT_GE(jp["clock_pessimism_ps"].get<int>(), 0);
        }
    }
    // Zero, negative, not a number, no value, --hold without --paths, and the option given twice.
    // The design is valid, so the exit status and the empty output come from the options alone.
    for (const char* bad : {"--paths 0", "--paths -2", "--paths many", "--paths", "--hold", "--paths 1 --paths 2"}) {
        const RUN r = l_run("analyze " + base + ".blif " + bad);
        EXPECT_EQ(r.status, 2) << bad;
        EXPECT_EQ(r.out, "") << bad;
    }
    std::remove((base + ".blif").c_str());
    std::remove((base + ".json").c_str());
}

TEST(RtmHostCli, ImportedDesignAnalyzesLikeItsBlif)
{
    const std::string out = testing::TempDir() + "h6cli_s298.design.json";
    ASSERT_EQ(l_run("import " + l_examples + "s298.blif -o " + out).status, 0);
    // A single corner is chosen for both runs, so the comparison doesn't depend on which corner is
    // worst.
    const RUN from_file = l_run("analyze " + out + " --corner slow");
    const RUN from_blif = l_run("analyze " + l_examples + "s298.blif --corner slow");
    ASSERT_EQ(from_file.status, 0) << from_file.err;
    // Compares the first line, the clock's fmax and slacks. If the design file lost or changed
    // something that timing depends on, these figures would be the place to see it.
    EXPECT_EQ(from_file.out.substr(0, from_file.out.find('\n')), from_blif.out.substr(0, from_blif.out.find('\n')));
    std::remove(out.c_str());
}

TEST(RtmHostCli, PlacementOptionChoosesWirelengthByDefaultOrFileOrder)
{
    const std::string dir = testing::TempDir() + "h6cli_" + std::to_string(::getpid());
    // Reads the whole file and deletes it. Each round writes to the same name, so without the
    // deletion a run that wrote nothing would be judged by the file of the round before.
    auto text = [](const std::string& p) {
        std::ifstream in(p);
        std::stringstream s;
        s << in.rdbuf();
        std::remove(p.c_str());
        return s.str();
    };
    std::map<std::string, std::string> files;
    // The option text doubles as the map key; the empty string is the run without the option.
    for (const char* opt : {"", " --placement wirelength", " --placement file-order"}) {
        const std::string out = dir + "_placed.design.json";
        const RUN r = l_run("import " + l_examples + "s1196.blif -o " + out + opt);
        ASSERT_EQ(r.status, 0) << r.err;
        files[opt] = text(out);
        EXPECT_FALSE(files[opt].empty());
    }
    // EXPECT_TRUE on a comparison instead of EXPECT_EQ, which would print both complete design
    // files on a failure.
    EXPECT_TRUE(files[""] == files[" --placement wirelength"]);
    EXPECT_FALSE(files[""] == files[" --placement file-order"]);
    // analyze places the same way: shorter routes, a higher fmax here.
    const RUN wl = l_run("analyze " + l_examples + "s1196.blif --corner slow");
    const RUN fo = l_run("analyze " + l_examples + "s1196.blif --corner slow --placement file-order");
    ASSERT_EQ(wl.status, 0) << wl.err;
    ASSERT_EQ(fo.status, 0) << fo.err;
    // The first "fmax " in the output is the one in the clock line; the number starts 5 characters
    // later and std::stod stops at the blank before MHz.
    auto fmax = [](const std::string& out) { return std::stod(out.substr(out.find("fmax ") + 5)); };
    EXPECT_GT(fmax(wl.out), fmax(fo.out));
}

TEST(RtmHostCli, BadInputExitsTwoAndWritesNothing)
{
    const std::string bad = testing::TempDir() + "h6cli_bad.blif";
    std::ofstream(bad) << ".model m\n.inputs a\n.outputs c\n.names a c\n1 1\n";
    const std::string out = testing::TempDir() + "h6cli_bad.design.json";
    struct CASE
    {
        std::string args;
        // A part of the expected error text. It is searched for, not compared whole, because runs
        // that read s27.blif also print the warning about its skipped directive.
        std::string err;
    } cases[] = {
        {"import " + bad + " -o " + out, bad + ":5: unexpected end of file: no .end\n"},
        {"analyze " + bad, bad + ":5: unexpected end of file: no .end\n"},
        {"analyze " + testing::TempDir() + "h6cli_none.blif", testing::TempDir() + "h6cli_none.blif: cannot open\n"},
        {"analyze " + l_examples + "s27.blif --corner typical",
         l_examples + "s27.blif: no corner named 'typical' (corners: slow, fast, slow_cold)\n"},
        {"analyze " + l_examples + "s27.blif --clock clk=fast",
         "rtm-host: --clock clk=fast: the period must be a positive time such as 5ns or a frequency such as "
         "200MHz\n"},
        {"import " + l_examples + "s27.blif -o " + out + " --placement random",
         "rtm-host: --placement needs wirelength or file-order, not 'random'\n"},
        // Nothing writes over the input, or to a file that is no design file.
        {"import " + bad + " -o " + testing::TempDir() + "h6cli_bad.json",
         "rtm-host: -o needs a file name ending in .design.json, not '" + testing::TempDir() + "h6cli_bad.json'\n"},
        {"--threads 1 import " + l_examples + "s27.blif -o " + testing::TempDir() + "none/x.design.json",
         "rtm-host: -o '" + testing::TempDir() + "none/x.design.json': the directory '" + testing::TempDir() +
             "none' does not exist\n"},
    };
    for (const CASE& c : cases) {
        const RUN r = l_run(c.args);
        EXPECT_EQ(r.status, 2) << c.args;
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
        // Checked after each case, so a file left behind is blamed on the run that wrote it.
        EXPECT_FALSE(l_exists(out));
    }
    std::remove(bad.c_str());
}

// An output that is a FIFO, directly or through a link, is refused before
// any work; a link to a file is written through, the link kept.
TEST(RtmHostCli, ImportRefusesOutputsThatAreNoFileAndWritesThroughALink)
{
    namespace fs = std::filesystem;
    const std::string dir = testing::TempDir() + "h6cli_links_" + std::to_string(::getpid());
    fs::create_directories(dir + "/real");
    // Opening a FIFO for writing waits until someone reads from it. Nobody does here, so a program
    // that opened the output before checking its kind would hang instead of returning 2.
    ASSERT_EQ(::mkfifo((dir + "/fifo.design.json").c_str(), 0666), 0);
    // The link targets are relative and so are resolved from the directory that holds the link,
    // not from the current directory of the test.
    fs::create_symlink("fifo.design.json", dir + "/to_fifo.design.json");
    std::ofstream(dir + "/real/old.design.json") << "old";
    fs::create_symlink("real/old.design.json", dir + "/to_old.design.json");
    const std::string blif = l_examples + "s27.blif";
    for (const char* name : {"fifo.design.json", "to_fifo.design.json"}) {
        const RUN r = l_run("import " + blif + " -o " + dir + "/" + name);
        EXPECT_EQ(r.status, 2) << name;
        EXPECT_NE(r.err.find(" is not a regular file\n"), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
    // Neither the FIFO nor the link to it may have been replaced by a regular file.
    EXPECT_TRUE(fs::is_fifo(dir + "/fifo.design.json"));
    EXPECT_TRUE(fs::is_symlink(dir + "/to_fifo.design.json"));
    const RUN r = l_run("import " + blif + " -o " + dir + "/to_old.design.json");
    ASSERT_EQ(r.status, 0) << r.err;
    // Writing to a temporary file and renaming it over this name would turn the link into a
    // regular file; the program must resolve the link first and write to its target.
    EXPECT_TRUE(fs::is_symlink(dir + "/to_old.design.json"));
    std::ifstream in(dir + "/real/old.design.json");
    std::string head;
    std::getline(in, head);
    // The old content was "old", so a first line that starts with the version key shows that the
    // target itself was rewritten.
    EXPECT_EQ(head.rfind("{\"version\":", 0), 0u) << head;
    // Lists the tree to catch leftovers such as temporary files, in the link's directory and in
    // the target's. Names are sorted because the iteration order isn't specified. The link isn't
    // followed, so old.design.json appears once, from real.
    std::vector<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"fifo.design.json", "old.design.json", "real", "to_fifo.design.json",
                                               "to_old.design.json"}));
    fs::remove_all(dir);
}

TEST(RtmHostCli, RoutingTreeWithACycleExitsTwo)
{
    const std::string good = testing::TempDir() + "h6cli_cycle_good.design.json";
    const std::string bad = testing::TempDir() + "h6cli_cycle.design.json";
    ASSERT_EQ(l_run("import " + l_examples + "s27.blif -o " + good).status, 0);
    // Starts from a file the program wrote itself, so the edit below is the sole thing wrong with
    // it.
    nlohmann::json j;
    std::ifstream(good) >> j;
    std::remove(good.c_str());
    // A net record's fifth field is its route, (gid, parent) pairs.
    j["nets"][0][4][3] = 2;
    // The pairs lie flat in one array: entry k has its node at 2k and its parent at 2k + 1. Index
    // 3 is thus the parent of entry 1, now 2, and index 5 the parent of entry 2, now 1, so walking
    // up from either never reaches the root.
    j["nets"][0][4][5] = 1;
    std::ofstream(bad) << j.dump();
    const RUN r = l_run("analyze " + bad);
    EXPECT_EQ(r.status, 2);
    // The file is compared by exact text: one line that names the file, the net and a node on the
    // cycle, and no warning from the BLIF reader, as no BLIF is read here.
    EXPECT_EQ(r.err, bad + ": net 'G0' has a routing tree with a cycle through routing node 1\n");
    EXPECT_TRUE(r.out.empty());
    std::remove(bad.c_str());
}

TEST(RtmHostCli, OutOfRangeOptionalDesignValuesExitTwoWithOneLine)
{
    const std::string good = testing::TempDir() + "h6cli_opt_good.design.json";
    const std::string bad = testing::TempDir() + "h6cli_opt.design.json";
    ASSERT_EQ(l_run("import " + l_examples + "s27.blif -o " + good).status, 0);
    nlohmann::json j;
    std::ifstream(good) >> j;
    std::remove(good.c_str());
    // The third field of an atom record is its name. It is read from the file so that the expected
    // message doesn't rely on which atom comes first.
    const std::string atom = j["atoms"][0][2].get<std::string>();
    struct CASE
    {
        // Also selects where the value goes: "analytic" into the first atom's optional fields, any
        // other key into the device record.
        const char* key;
        nlohmann::json value;
        std::string err;
    };
    const CASE cases[] = {
        {"drix_region_clock_limit", 0,
         ": device field drix_region_clock_limit value 0 is not an integer of at least 1\n"},
        {"analytic", {"x", 1}, ": atom '" + atom + "' has analytic coordinates [\"x\",1], which are not two numbers\n"},
    };
    for (const CASE& c : cases) {
        // A fresh copy for each case, so that each file has a single bad value and the error can't
        // come from the case before.
        nlohmann::json edited = j;
        // An atom record's optional fields are its eighth.
        (std::string(c.key) == "analytic" ? edited["atoms"][0][7] : edited["device"])[c.key] = c.value;
        std::ofstream(bad) << edited.dump();
        const RUN r = l_run("analyze " + bad);
        EXPECT_EQ(r.status, 2) << c.key;
        EXPECT_EQ(r.err, bad + c.err);
        EXPECT_TRUE(r.out.empty());
        std::remove(bad.c_str());
    }
}

// A setting that the command never reads is named with its file and line at
// the end of the run; one it reads is not. An unknown debug channel is
// named too; the run itself is unchanged.
TEST(RtmHostCli, UnreadSettingsAndUnknownDebugChannelsAreWarnedAbout)
{
    const std::string ini = testing::TempDir() + "h6cli_unread_" + std::to_string(::getpid()) + ".ini";
    std::ofstream(ini) << "# settings\nRTM_INITIAL_CONDITION_DONT_CARE=on\nRTM_INITIAL_CONDITON_DONT_CARE=on\n";
    const std::string db = testing::TempDir() + "h6cli_unread_db_" + std::to_string(::getpid());
    struct CASE
    {
        std::string args;
        // Texts that must appear in the error output, and texts that must not. The third case
        // below relies on the second list: "--debug RTM" has to be accepted although the channel
        // is listed as "rtm".
        std::vector<std::string> warned, quiet;
    };
    const CASE cases[] = {
        // analyze reads no engine setting: both keys are named.
        {"--ini " + ini + " analyze " + l_examples + "s27.blif",
         {ini + ":2: warning: setting 'RTM_INITIAL_CONDITION_DONT_CARE' was not read by this command; it has no effect",
          ini + ":3: warning: setting 'RTM_INITIAL_CONDITON_DONT_CARE' was not read by this command; it has no effect"},
         {}},
        // retime reads the real key: only the misspelt one is named.
        {"--ini " + ini + " --debug nosuch retime " + l_examples + "s27.blif --clock clk=1 --db " + db,
         {ini + ":3: warning: setting 'RTM_INITIAL_CONDITON_DONT_CARE' was not read by this command; it has no effect",
          "rtm-host: warning: --debug: no debug channel 'nosuch' (channels: kdb, msg, rtm, sta, tdb_memory)"},
         {"'RTM_INITIAL_CONDITION_DONT_CARE' was not read"}},
        {"--debug RTM analyze " + l_examples + "s27.blif", {}, {"warning: --debug"}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.args);
        const RUN r = l_run(c.args);
        // The warnings leave the exit status at 0, even for an unknown debug channel.
        EXPECT_EQ(r.status, 0) << r.err;
        for (const std::string& w : c.warned) EXPECT_NE(r.err.find(w), std::string::npos) << r.err;
        for (const std::string& q : c.quiet) EXPECT_EQ(r.err.find(q), std::string::npos) << r.err;
    }
    std::remove(ini.c_str());
    std::filesystem::remove_all(db);
}

// --sdc: a bad constraints file exits 2 with one line naming its line, for
// every command that reads one, and nothing is written; a good one is kept
// in the design file, which then analyses as the netlist with the file does.
TEST(RtmHostCli, ConstraintsFileIsCheckedAppliedAndKept)
{
    const std::string sdc = testing::TempDir() + "h6cli_bad.sdc";
    const std::string out = testing::TempDir() + "h6cli_sdc.design.json";
    const struct
    {
        const char* text;
        const char* err;
    } bad[] = {
        {"set_input_delay -clock clk 0 G0\nread_verilog x.v\n", ":2: unknown command 'read_verilog'\n"},
        {"set_output_delay -clock clk 0 [get_ports G99]\n", ":1: no port matches 'G99'\n"},
        {"set_input_delay -clock clk2 0 G0\n", ":1: no clock matches 'clk2'\n"},
        {"\nset_input_delay -clock clk 0.5ns G0\n", ":2: delay '0.5ns' is not a time in ns\n"},
    };
    for (const auto& c : bad) {
        std::ofstream(sdc) << c.text;
        for (const std::string& args :
             {"analyze " + l_examples + "s27.blif", "import " + l_examples + "s27.blif -o " + out,
              "retime " + l_examples + "s27.blif --out " + out}) {
            const RUN r = l_run(args + " --sdc " + sdc);
            EXPECT_EQ(r.status, 2) << args;
            // Drops the first line of the error output and compares everything after it, so a
            // second error line would fail the test.
            EXPECT_EQ(r.err.substr(r.err.find('\n') + 1), sdc + c.err) << args;  // after the BLIF's warning
            EXPECT_TRUE(r.out.empty()) << r.out;
            EXPECT_FALSE(l_exists(out));
        }
    }
    std::remove(sdc.c_str());

    const std::string good = l_examples + "s27.sdc";
    const RUN plain = l_run("analyze " + l_examples + "s27.blif");
    const RUN with = l_run("analyze " + l_examples + "s27.blif --sdc " + good);
    ASSERT_EQ(with.status, 0) << with.err;
    // The constraints must change the result. If they didn't, the comparisons below would hold
    // even for a design file that had lost them.
    EXPECT_NE(with.out, plain.out);
    ASSERT_EQ(l_run("import " + l_examples + "s27.blif -o " + out + " --sdc " + good).status, 0);
    // No --sdc is given here, so the constraints can come from the design file alone. The clock
    // line is compared.
    EXPECT_EQ(l_run("analyze " + out).out.substr(0, with.out.find('\n')), with.out.substr(0, with.out.find('\n')));
    // Read again over the file's own, the constraints change nothing.
    EXPECT_EQ(l_run("analyze " + out + " --sdc " + good).out, l_run("analyze " + out).out);
    std::remove(out.c_str());
}

// An option given twice is refused (exit 2, one line, nothing written), but
// for --clock of distinct clocks and --debug of distinct channels; import
// takes --out as well as -o.
TEST(RtmHostCli, RepeatedOptionsAreRefused)
{
    const std::string dir = testing::TempDir() + "h6cli_twice_" + std::to_string(::getpid());
    std::filesystem::create_directories(dir);
    const std::string ini = dir + "/a.ini";
    std::ofstream(ini) << "RTM_INITIAL_CONDITION_DONT_CARE=on\n";
    const std::string s27 = l_examples + "s27.blif", out = dir + "/o.design.json";
    const struct
    {
        // The expected text is the whole error output. As s27.blif gives a warning when it is
        // read, an exact match also shows that the repeated option is refused before the netlist
        // is read. Spellings of one option count together: -o with --out, rtm with RTM=3, and
        // --ini before the command with --ini after it.
        std::string args, err;
    } refused[] = {
        {"analyze " + s27 + " --clock clk=5 --clock clk=6", "rtm-host: --clock: clock 'clk' is given twice\n"},
        {"analyze " + s27 + " --corner slow --corner fast", "rtm-host: option --corner is given twice\n"},
        {"import " + s27 + " -o " + out + " --out " + out, "rtm-host: option -o is given twice\n"},
        {"--threads 1 --threads 2 analyze " + s27, "rtm-host: option --threads is given twice\n"},
        {"--debug rtm --debug RTM=3 analyze " + s27, "rtm-host: --debug: channel 'RTM' is given twice\n"},
        {"--ini " + ini + " retime " + s27 + " --ini " + ini + " --out " + out,
         "rtm-host: option --ini is given twice: one settings file per command\n"},
        {"retime " + s27 + " --report " + dir + "/a.txt --report " + dir + "/b.txt",
         "rtm-host: option --report is given twice\n"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.args);
        const RUN r = l_run(c.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, c.err);
        EXPECT_FALSE(l_exists(out));
        // Neither of the two report names may be used, not even the first.
        EXPECT_FALSE(l_exists(dir + "/a.txt") || l_exists(dir + "/b.txt"));
    }
    // The counterpart of the refusals: --out given once is accepted in place of -o.
    const RUN ok = l_run("import " + s27 + " --out " + out + " --clock clk=5");
    EXPECT_EQ(ok.status, 0) << ok.err;
    EXPECT_TRUE(l_exists(out));
    std::filesystem::remove_all(dir);
}

// The cold slow corner lies between the slow and the fast one: its setup
// slack is never below the slow corner's and its hold slack never below both
// (up to a few ps of rounding), also where input delays make hold tight.
TEST(RtmHostCli, TheColdSlowCornerLiesBetweenSlowAndFast)
{
    for (const char* name : {"s27", "s298", "s5378"}) {
        for (const bool sdc : {false, true}) {
            SCOPED_TRACE(std::string(name) + (sdc ? " with its constraints" : ""));
            const std::string blif = l_examples + name + ".blif";
            const RUN r = l_run("analyze " + blif + (sdc ? " --sdc " + l_examples + name + ".sdc" : ""));
            ASSERT_EQ(r.status, 0) << r.err;
            std::map<std::string, std::pair<int, int>> wns;  // corner -> setup, hold
            std::istringstream lines(r.out);
            for (std::string line; std::getline(lines, line);) {
                // Room for the 63 characters that the format allows plus the terminating zero.
                char corner[64];
                int setup = 0, hold = 0;
                // %63s stops at the blank before the bracket, and %*[^)] skips the model name
                // without storing or counting it, so a full match returns 3. Clock and summary
                // lines fail at the first word, and a slack of N/A stops the scan early.
                if (std::sscanf(line.c_str(), "corner %63s (%*[^)]): setup WNS %d ps, hold WNS %d ps", corner, &setup,
                                &hold) == 3)
                    wns[corner] = {setup, hold};
            }
            // Must hold before the lookups below: operator[] on a missing corner would insert a
            // pair of zeros and compare that.
            ASSERT_EQ(wns.size(), 3u) << r.out;
            EXPECT_GE(wns["slow_cold"].first, wns["slow"].first);
            // With a hold slack of 60 ps at slow and 20 ps at fast, the cold corner may go down to
            // 16 ps. The setup comparison above has no such allowance.
            EXPECT_GE(wns["slow_cold"].second, std::min(wns["slow"].second, wns["fast"].second) - 4);
        }
    }
}

// Periods in ns (the default) or ps, frequencies in MHz; what is no
// positive time of at most 10^8 ps (the readers' shared bound) is refused.
TEST(RtmHostCli, ClockTargetsAreParsedAsPeriodsOrFrequencies)
{
    const struct
    {
        const char* arg;
        // A frequency of F MHz is 1000000 / F ps, rounded: 333 gives 3003.003 and so 3003. The
        // entries with 0.01MHz and 1e6MHz sit on the two limits, 100000000 ps and 1 ps, which are
        // both still accepted.
        int ps;
    } good[] = {{"clk=5", 5000},      {"clk=5ns", 5000},    {"clk=2.5ns", 2500},          {"clk=5000ps", 5000},
                {"clk=250MHz", 4000}, {"clk=333MHz", 3003}, {"clk=0.01MHz", 100000000}, {"clk=1e6MHz", 1},
                {"a.b=100MHz", 10000}};
    for (const auto& c : good) {
        SCOPED_TRACE(c.arg);
        std::map<std::string, int> periods;
        rtm_host_parse_clock(c.arg, periods);
        ASSERT_EQ(periods.size(), 1u);
        EXPECT_EQ(periods.begin()->second, c.ps);
        // The name is what stands before the equals sign, dots included, as "a.b" shows.
        EXPECT_EQ(periods.begin()->first, std::string(c.arg).substr(0, std::string(c.arg).find('=')));
    }
    const char* positive = ": the period must be a positive time such as 5ns or a frequency such as 200MHz";
    const struct
    {
        const char* arg;
        // The text carried by the exception, without the "rtm-host: " that the command line puts
        // before it. Around the limits: 3e6MHz is a third of a picosecond and counts as not
        // positive, 0.001MHz is 1000000000 ps, and 100000.001ns is 1 ps too long. Units are
        // case-sensitive and no blank is allowed before them.
        std::string err;
    } bad[] = {
        {"clk", "--clock needs NAME=PERIOD, not 'clk'"},
        {"=5ns", "--clock needs NAME=PERIOD, not '=5ns'"},
        {"clk=", "--clock needs NAME=PERIOD, not 'clk='"},
        {"clk=MHz", std::string("--clock clk=MHz") + positive},
        {"clk=0MHz", std::string("--clock clk=0MHz") + positive},
        {"clk=-250MHz", std::string("--clock clk=-250MHz") + positive},
        {"clk=250mhz", std::string("--clock clk=250mhz") + positive},
        {"clk=250 MHz", std::string("--clock clk=250 MHz") + positive},
        {"clk=3e6MHz", std::string("--clock clk=3e6MHz") + positive},        // below 1 ps
        {"clk=0.001MHz", "--clock clk=0.001MHz: the period is out of range: at most 100000 ns"},
        {"clk=100000.001ns", "--clock clk=100000.001ns: the period is out of range: at most 100000 ns"},
        {"clk=infMHz", std::string("--clock clk=infMHz") + positive},
        {"clk=0ns", std::string("--clock clk=0ns") + positive},
        {"clk=2GHz", std::string("--clock clk=2GHz") + positive},
    };
    for (const auto& c : bad) {
        SCOPED_TRACE(c.arg);
        std::map<std::string, int> periods;
        try {
            rtm_host_parse_clock(c.arg, periods);
            // Reached if nothing was thrown. It records a failure and lets the remaining cases
            // run.
            ADD_FAILURE() << "accepted";
        } catch (const RTM_HOST_USAGE_ERROR& e) {
            EXPECT_EQ(e.text, c.err);
        }
        // A refused argument must not leave an entry behind, not even one with a zero period.
        EXPECT_TRUE(periods.empty());
    }
    // A frequency is the period it stands for.
    const RUN mhz = l_run("analyze " + l_examples + "s27.blif --clock clk=250MHz");
    const RUN ns = l_run("analyze " + l_examples + "s27.blif --clock clk=4ns");
    ASSERT_EQ(mhz.status, 0) << mhz.err;
    // 1000000 / 250 is 4000 ps, the same as 4ns, so the complete outputs must agree.
    EXPECT_EQ(mhz.out, ns.out);
}

// Each command's help: its own options with their defaults and an example,
// the same for "COMMAND --help", "COMMAND -h" among other arguments, and
// "help COMMAND"; nothing runs. Without a command, the global usage.
TEST(RtmHostCli, HelpDescribesEachCommand)
{
    const struct
    {
        const char* command;
        // Pieces of text that the command's help must contain. Some are whole option forms, others
        // just a unit or a default.
        std::vector<std::string> options;
    } commands[] = {
        {"analyze",
         {"--corner NAME", "--json FILE.json", "--paths N", "--hold", "--clock NAME=PERIOD", "200MHz", "--sdc FILE",
          "--placement"}},
        {"import", {"-o, --out FILE.design.json", "--clock NAME=PERIOD", "--placement", "--stage placed|routed"}},
        {"route", {"-o, --out FILE.design.json", "--clock NAME=PERIOD"}},
        {"retime",
         {"--out FILE.design.json", "--out-blif FILE.blif", "--report FILE", "--json FILE.json", "--db DIR",
          "(default db", "--engine FILE", "--clock NAME=PERIOD", "--early", "--router"}},
        {"predict", {"--router", "--retime", "--db DIR", "--engine FILE", "--clock NAME=PERIOD"}},
        {"tcl", {"--engine FILE", "--clock NAME=PERIOD"}},
        {"depop", {"--mode forced|candidates", "--force NAME", "--undo", "--out FILE.design.json", "--db DIR"}},
    };
    for (const auto& c : commands) {
        SCOPED_TRACE(c.command);
        const std::string command = c.command;
        const RUN help = l_run(command + " --help");
        ASSERT_EQ(help.status, 0) << help.err;
        // Help that was asked for is a result, so it goes to the standard output with status 0 and
        // leaves the error output empty.
        EXPECT_EQ(help.err, "");
        EXPECT_EQ(help.out.rfind("usage: rtm-host [GLOBAL OPTIONS] " + command + " ", 0), 0u) << help.out;
        for (const std::string& o : c.options) EXPECT_NE(help.out.find(o), std::string::npos) << o << "\n" << help.out;
        EXPECT_NE(help.out.find("(default"), std::string::npos) << help.out;
        EXPECT_NE(help.out.find("\nexample:\n  rtm-host "), std::string::npos) << help.out;
        EXPECT_NE(help.out.find(" " + command + " "), std::string::npos) << help.out;
        // The middle form names a design that doesn't exist: status 0 and the same text show that
        // help is answered before the file is opened.
        for (const std::string& same :
             {"help " + command, "--threads 1 " + command + " nosuch.blif --clock clk=5 -h", "-h " + command}) {
            const RUN r = l_run(same);
            EXPECT_EQ(r.status, 0) << same;
            EXPECT_EQ(r.out, help.out) << same;
        }
        // Another command's options are not listed (retime and depop both
        // write BLIF).
        if (command != "retime" && command != "depop") {
            EXPECT_EQ(help.out.find("--out-blif"), std::string::npos) << help.out;
        }
        // --corner belongs to analyze, so finding it elsewhere would mean that a list of options
        // is shared between commands by mistake.
        if (command != "analyze") {
            EXPECT_EQ(help.out.find("--corner"), std::string::npos) << help.out;
        }
    }
    const RUN global = l_run("--help");
    ASSERT_EQ(global.status, 0);
    for (const char* c : {"analyze DESIGN", "import BLIF", "route DESIGN", "retime DESIGN", "depop DESIGN",
                          "predict DESIGN", "tcl SCRIPT", "-q", "--verbose"})
        EXPECT_NE(global.out.find(c), std::string::npos) << c;
    EXPECT_EQ(l_run("help").out, global.out);
    const RUN unknown = l_run("help nosuch");
    EXPECT_EQ(unknown.status, 2);
    EXPECT_EQ(unknown.err,
              "rtm-host: unknown command 'nosuch' (commands: analyze, import, route, retime, depop, predict, tcl)\n");
    // The same message whether the unknown word follows "help" or stands as the command itself;
    // the file name after it isn't reached.
    EXPECT_EQ(l_run("nosuch x.blif").err, unknown.err);
}

// --version: the program's and the engine's version, the source commit and
// the build type, one line each.
TEST(RtmHostCli, VersionNamesEngineCommitAndBuildType)
{
    const RUN r = l_run("--version");
    ASSERT_EQ(r.status, 0) << r.err;
    // Groups 1 and 2 are the two version numbers, 3 the commit with its optional "-dirty" suffix
    // (group 4), and 5 the build type. regex_match needs the whole output to fit, so an extra line
    // would fail.
    const std::regex form("rtm-host (\\d+\\.\\d+\\.\\d+)\n"
                          "engine: librtm\\.so (\\d+\\.\\d+\\.\\d+)\n"
                          "commit: ([0-9a-f]{12}(-dirty)?|unknown)\n"
                          "build type: (.+)\n");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(r.out, m, form)) << r.out;
    // The program and the engine library must come from the same version.
    EXPECT_EQ(m[1], m[2]);
    // A prefix match: the line may say more after the build type that the tests were built with.
    EXPECT_EQ(m[5].str().rfind(RTM_TEST_BUILD_TYPE, 0), 0u) << m[5];
    // In a git checkout the commit is known, and it is the checkout's.
    const RUN git = rtm_test_run_command("git -C " + std::string(RTM_SOURCE_DIR) + " rev-parse --short=12 HEAD",
                                         testing::TempDir() + "h6cli_git.out", testing::TempDir() + "h6cli_git.err");
    // Git fails when it isn't installed or the sources aren't in a checkout, and then there is
    // nothing to compare with.
    if (git.status == 0) {
        // Cutting both to 12 characters drops a "-dirty" suffix on one side and git's line end on
        // the other. In a checkout, "unknown" fails here.
        EXPECT_EQ(m[3].str().substr(0, 12), git.out.substr(0, 12));
    }
    // Anywhere on the line, --version wins.
    EXPECT_EQ(l_run("analyze nosuch.blif --version").out, r.out);
}
