// rtm-host analyze and import, run as a user runs them.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/support/rtm_test_command.h"

namespace {

const std::string l_examples = std::string(RTM_SOURCE_DIR) + "/examples/iscas89/";

using RUN = RTM_TEST_COMMAND_RUN;

RUN l_run(const std::string& args)
{
    const std::string base = testing::TempDir() + "h6cli_" + std::to_string(::getpid());
    return rtm_test_run_command(std::string(RTM_HOST_BIN) + " " + args, base + ".out", base + ".err");
}

bool l_exists(const std::string& path) { return std::ifstream(path).good(); }

// The slack figure of "..., NAME WNS S ps" in a line.
int l_wns(const std::string& line, const std::string& name)
{
    const size_t at = line.find(name + " WNS ");
    EXPECT_NE(at, std::string::npos) << line;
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
    ASSERT_EQ(lines.size(), 5u) << r.out;
    EXPECT_EQ(lines[0].rfind("clock clk: fmax ", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find(" MHz, setup WNS "), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find(" ps, hold WNS "), std::string::npos) << lines[0];
    const char* corners[] = {"corner slow (slow_1_900mv_85c): setup WNS ", "corner fast (fast_1_950mv_0c): setup WNS ",
                             "corner slow_cold (slow_1_900mv_0c): setup WNS "};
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
    EXPECT_LT(l_wns(lines[3], "hold"), l_wns(lines[1], "hold"));
    EXPECT_GE(l_wns(lines[3], "setup"), l_wns(lines[1], "setup"));
    EXPECT_EQ(lines[4].rfind("summary: ", 0), 0u) << lines[4];
    EXPECT_NE(lines[4].find(", corners slow,fast,slow_cold, "), std::string::npos) << lines[4];
    // The skipped directive is reported once, with its line.
    EXPECT_NE(r.err.find("s27.blif:4: warning: directive '.wire_load_slope' is not used; skipped"), std::string::npos);
}

TEST(RtmHostCli, ImportedDesignAnalyzesLikeItsBlif)
{
    const std::string out = testing::TempDir() + "h6cli_s298.design.json";
    ASSERT_EQ(l_run("import " + l_examples + "s298.blif -o " + out).status, 0);
    const RUN from_file = l_run("analyze " + out + " --corner slow");
    const RUN from_blif = l_run("analyze " + l_examples + "s298.blif --corner slow");
    ASSERT_EQ(from_file.status, 0) << from_file.err;
    EXPECT_EQ(from_file.out.substr(0, from_file.out.find('\n')), from_blif.out.substr(0, from_blif.out.find('\n')));
    std::remove(out.c_str());
}

TEST(RtmHostCli, PlacementOptionChoosesWirelengthByDefaultOrFileOrder)
{
    const std::string dir = testing::TempDir() + "h6cli_" + std::to_string(::getpid());
    auto text = [](const std::string& p) {
        std::ifstream in(p);
        std::stringstream s;
        s << in.rdbuf();
        std::remove(p.c_str());
        return s.str();
    };
    std::map<std::string, std::string> files;
    for (const char* opt : {"", " --placement wirelength", " --placement file-order"}) {
        const std::string out = dir + "_placed.design.json";
        const RUN r = l_run("import " + l_examples + "s1196.blif -o " + out + opt);
        ASSERT_EQ(r.status, 0) << r.err;
        files[opt] = text(out);
        EXPECT_FALSE(files[opt].empty());
    }
    EXPECT_TRUE(files[""] == files[" --placement wirelength"]);
    EXPECT_FALSE(files[""] == files[" --placement file-order"]);
    // analyze places the same way: shorter routes, a higher fmax here.
    const RUN wl = l_run("analyze " + l_examples + "s1196.blif --corner slow");
    const RUN fo = l_run("analyze " + l_examples + "s1196.blif --corner slow --placement file-order");
    ASSERT_EQ(wl.status, 0) << wl.err;
    ASSERT_EQ(fo.status, 0) << fo.err;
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
        std::string err;
    } cases[] = {
        {"import " + bad + " -o " + out, bad + ":5: unexpected end of file: no .end\n"},
        {"analyze " + bad, bad + ":5: unexpected end of file: no .end\n"},
        {"analyze " + testing::TempDir() + "h6cli_none.blif", testing::TempDir() + "h6cli_none.blif: cannot open\n"},
        {"analyze " + l_examples + "s27.blif --corner typical",
         l_examples + "s27.blif: no corner named 'typical' (corners: slow, fast, slow_cold)\n"},
        {"analyze " + l_examples + "s27.blif --clock clk=fast",
         "rtm-host: --clock clk=fast: the period must be a positive time such as 5ns\n"},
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
        EXPECT_FALSE(l_exists(out));
    }
    std::remove(bad.c_str());
}

TEST(RtmHostCli, RoutingTreeWithACycleExitsTwo)
{
    const std::string good = testing::TempDir() + "h6cli_cycle_good.design.json";
    const std::string bad = testing::TempDir() + "h6cli_cycle.design.json";
    ASSERT_EQ(l_run("import " + l_examples + "s27.blif -o " + good).status, 0);
    nlohmann::json j;
    std::ifstream(good) >> j;
    std::remove(good.c_str());
    // A net record's fifth field is its route, (gid, parent) pairs.
    j["nets"][0][4][3] = 2;
    j["nets"][0][4][5] = 1;
    std::ofstream(bad) << j.dump();
    const RUN r = l_run("analyze " + bad);
    EXPECT_EQ(r.status, 2);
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
    const std::string atom = j["atoms"][0][2].get<std::string>();
    struct CASE
    {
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
    EXPECT_NE(with.out, plain.out);
    ASSERT_EQ(l_run("import " + l_examples + "s27.blif -o " + out + " --sdc " + good).status, 0);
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
        EXPECT_FALSE(l_exists(dir + "/a.txt") || l_exists(dir + "/b.txt"));
    }
    const RUN ok = l_run("import " + s27 + " --out " + out + " --clock clk=5");
    EXPECT_EQ(ok.status, 0) << ok.err;
    EXPECT_TRUE(l_exists(out));
    std::filesystem::remove_all(dir);
}
