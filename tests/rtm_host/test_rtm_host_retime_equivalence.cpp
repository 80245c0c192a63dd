// What rtm-host retime writes (the design file and the BLIF) behaves cycle by
// cycle like the design it read.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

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

// The run's options file stops it after its first build with resolution.
TEST_F(RtmHostRetimeEquivalence, WrittenDesignFileAndBlifBehaveLikeTheInput)
{
    std::ofstream(path("stop.ini")) << "RTM_STOP_AFTER_FIRST_BUILD_WITH_RES=on\n";
    std::ofstream(path("ram.blif")) << rtm_test_ram_design_blif(3, 2, 11);
    const std::string examples = std::string(RTM_SOURCE_DIR) + "/examples/iscas89/";
    for (const std::string& design : {examples + "s27.blif", examples + "s298.blif", path("ram.blif")}) {
        SCOPED_TRACE(design);
        const RTM_TEST_COMMAND_RUN r = rtm_test_run_command(
            "cd " + m_dir + " && " + std::string(RTM_HOST_BIN) + " retime " + design + " --ini " + path("stop.ini") +
                " --out " + path("o.design.json") + " --out-blif " + path("o.blif"),
            path("out.txt"), path("err.txt"));
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        const std::unique_ptr<DESIGN> original = design_load(design, {}, nullptr);
        rtm_test_expect_equivalent_files(*original->atoms, path("o.design.json"), path("o.blif"), 300, 77);
    }
}

}  // namespace
