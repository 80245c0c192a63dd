// rtm_test_equivalent_files: its lines and exit status for written designs
// that behave like the reference, that differ, and that cannot be read.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/design/design.h"
#include "tests/support/rtm_test_command.h"

namespace {

// y <= a & b; `cover` replaces the AND, `init` the power-up.
std::string l_blif(const char* cover, int init)
{
    // The cover text must bring its own newlines, because ".end" follows it directly. l_blif("11
    // 1\n", 1) gives a latch line ending in "clk 1" and the single AND row "11 1".
    return std::string(".model r\n.inputs a b clk\n.outputs y\n.latch n y re clk ") + std::to_string(init) +
           "\n.names a b n\n" + cover + ".end\n";
}

TEST(RtmTestEquivalentFiles, ReportsEachFileAndExitsWithTheWorstResult)
{
    // The process id in the name keeps test processes that run at the same time out of each
    // other's files.
    const std::string dir = testing::TempDir() + "rtm_equivalent_files_" + std::to_string(::getpid());
    ::mkdir(dir.c_str(), 0777);
    const auto path = [&dir](const std::string& name) { return dir + "/" + name; };
    // Each temporary stream closes at the end of its statement, so ref.blif is complete on disk
    // before blif_import reads it below.
    std::ofstream(path("ref.blif")) << l_blif("11 1\n", 0);
    std::ofstream(path("or.blif")) << l_blif("1- 1\n-1 1\n", 0);  // a hand-edited cover
    std::ofstream(path("high.blif")) << l_blif("11 1\n", 1);
    BLIF_IMPORT_OPTIONS options;
    options.placement = BLIF_PLACEMENT_FILE_ORDER;
    std::vector<std::string> warnings;
    design_write_file(*blif_import(path("ref.blif"), options, &warnings), path("ref.design.json"));

    struct CASE
    {
        // File names are relative, since the command changes into the test directory first.
        std::string args;
        int status;
        // Pieces of text that must occur in standard output. "differs: cycle " stops before the
        // number where the first differing cycle depends on the drawn inputs.
        std::vector<std::string> lines;
    };
    // One output over 40 cycles gives 40 bits. A missing file does not stop the files after it,
    // and a lone reference is a usage error with status 2.
    const std::vector<CASE> cases{
        {"ref.blif ref.design.json ref.blif",
         0,
         {"ref.design.json: equivalent over 40 cycles\n", "ref.blif: equivalent over 40 cycles\n"}},
        {"ref.design.json or.blif", 1, {"or.blif: differs: cycle "}},
        {"ref.blif high.blif", 1, {"high.blif: differs: cycle 0, output y~out: 0 vs 1\n"}},
        // The power-up is not compared from an unknown start: cycle 0 is X.
        {"--unknown-start ref.blif high.blif or.blif",
         1,
         {"high.blif: equivalent over 40 cycles, 39 of 40 output bits compared\n", "or.blif: differs: cycle "}},
        {"ref.blif missing.blif ref.blif",
         2,
         {"missing.blif: not checked: not read: ", "ref.blif: equivalent over 40 cycles\n"}},
        {"ref.blif", 2, {}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.args);
        const RTM_TEST_COMMAND_RUN r = rtm_test_run_command(
            "cd " + dir + " && " + std::string(RTM_EQUIVALENT_FILES_BIN) + " --cycles 40 --seed 5 " + c.args,
            path("out.txt"), path("err.txt"));
        // EXPECT rather than ASSERT, so a failing case still lets the later ones and the cleanup
        // run.
        EXPECT_EQ(r.status, c.status) << r.out << r.err;
        for (const std::string& line : c.lines) EXPECT_NE(r.out.find(line), std::string::npos) << r.out;
    }
    // With an error code remove_all does not throw for a failed removal, so leftover files cannot
    // fail the test.
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

}  // namespace
