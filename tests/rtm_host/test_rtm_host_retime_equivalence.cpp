// What rtm-host retime writes (the design file and the BLIF) behaves cycle by
// cycle like the design it read, from power-up, after the whole request.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "host/design/design_session.h"
#include "tests/support/rtm_test_command.h"
#include "tests/support/rtm_test_equivalence.h"
#include "tests/support/rtm_test_ram_design.h"

namespace {

class RtmHostRetimeEquivalence : public testing::Test
{
protected:
    void SetUp() override
    {
        m_dir = testing::TempDir() + "rtm_host_retime_equivalence_" + std::to_string(::getpid());
        ::mkdir(m_dir.c_str(), 0777);
    }
    void TearDown() override
    {
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }

    std::string path(const std::string& name) const { return m_dir + "/" + name; }

    std::string m_dir;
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
        const RTM_TEST_COMMAND_RUN r = rtm_test_run_command(
            "cd " + m_dir + " && " + std::string(RTM_HOST_BIN) + " --ini " + path(c.ini) + " retime " + c.design +
                " --clock clk=" + c.period + " --out " + path("o.design.json") + " --out-blif " + path("o.blif"),
            path("out.txt"), path("err.txt"));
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

}  // namespace
