// rtm-host retime --db DIR: the project database directory of a request.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/rtm_test_command.h"

namespace {

const std::string l_design = std::string(RTM_SOURCE_DIR) + "/examples/iscas89/s27.blif";

using RUN = RTM_TEST_COMMAND_RUN;

class RtmHostDb : public testing::Test
{
protected:
    void SetUp() override
    {
        m_dir = testing::TempDir() + "rtm_host_db_" + std::to_string(::getpid());
        std::filesystem::create_directories(m_dir);
    }
    void TearDown() override
    {
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }

    std::string path(const std::string& name) const { return m_dir + "/" + name; }

    // Runs in the test's directory, where the default database would go.
    RUN run(const std::string& args) const
    {
        return rtm_test_run_command("cd " + m_dir + " && " + std::string(RTM_HOST_BIN) + " " + args, path("out.txt"),
                                    path("err.txt"));
    }

    std::string m_dir;
};

}  // namespace

// The engine named here does not exist, so reaching it would say so.
TEST_F(RtmHostDb, UnusableDirectoryExitsTwoBeforeTheEngineLoads)
{
    std::ofstream(path("file")) << "x";
    const std::string retime = "retime " + l_design + " --engine " + path("missing.so") + " --db ";
    struct CASE
    {
        std::string db;
        std::string err;
    };
    const std::vector<CASE> cases = {
        {path("file"), "rtm-host: --db '" + path("file") + "' is not a directory\n"},
        {path("none/db"),
         "rtm-host: --db '" + path("none/db") + "': the directory '" + path("none") + "' does not exist\n"},
        {path("file/db"),
         "rtm-host: --db '" + path("file/db") + "': the directory '" + path("file") + "' does not exist\n"},
        {"/proc", "rtm-host: --db '/proc': the directory '/proc' is not writable ("},
        {"/proc/rtm_db", "rtm-host: --db '/proc/rtm_db': the directory '/proc' is not writable ("},
        {"''", "rtm-host: --db needs a directory name\n"},
    };
    for (const CASE& c : cases) {
        const RUN r = run(retime + c.db);
        EXPECT_EQ(r.status, 2) << c.db << "\n" << r.err;
        EXPECT_EQ(r.err.substr(0, c.err.size()), c.err) << c.db;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_EQ(r.out, "") << c.db;
    }
    const RUN no_value = run("retime " + l_design + " --db");
    EXPECT_EQ(no_value.status, 2);
    EXPECT_EQ(no_value.err, "rtm-host: --db needs a value\n");
}

// A directory that is not there yet is accepted; it is made only when a
// model is written, as the default one in the working directory is.
TEST_F(RtmHostDb, MissingDirectoryWithAWritableParentIsAccepted)
{
    std::ofstream(path("stop.ini")) << "RTM_STOP_AFTER_FIRST_BUILD_WITH_RES=on\n";
    for (const std::string& db : {std::string(), std::string(" --db ") + path("project/db/")}) {
        if (!db.empty()) std::filesystem::create_directories(path("project"));
        const RUN r = run("retime " + l_design + " --ini stop.ini" + db);
        EXPECT_EQ(r.status, 0) << db << "\n" << r.err;
    }
    EXPECT_FALSE(std::filesystem::exists(path("db")));
    EXPECT_FALSE(std::filesystem::exists(path("project/db")));
}
