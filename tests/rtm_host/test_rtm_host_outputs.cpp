// The command-line host's outputs: refused before any work when they cannot
// be right, and written all together or not at all.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>

#include "host/pdb/pdb.h"
#include "tools/rtm_host/rtm_host_common.h"
#include "tools/rtm_host/rtm_host_outputs.h"

namespace {

namespace fs = std::filesystem;

class RtmHostOutputs : public testing::Test
{
protected:
    void SetUp() override
    {
        m_dir = testing::TempDir() + "rtm_host_outputs_" + std::to_string(::getpid());
        fs::create_directories(m_dir + "/sub");
        write("in.design.json", "input");
    }
    void TearDown() override
    {
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }

    std::string path(const std::string& name) const { return m_dir + "/" + name; }
    void write(const std::string& name, const std::string& text) const { std::ofstream(path(name)) << text; }
    std::string read(const std::string& name) const
    {
        std::ifstream in(path(name));
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Every name in the directory tree, so that stray temporaries show.
    std::set<std::string> listing() const
    {
        std::set<std::string> names;
        for (const auto& e : fs::recursive_directory_iterator(m_dir))
            names.insert(e.path().string().substr(m_dir.size() + 1));
        return names;
    }
    // The usage error's text, or "" when the outputs are accepted.
    std::string refusal(const std::vector<RTM_HOST_OUTPUT>& outputs, const std::string& input = "") const
    {
        try {
            rtm_host_check_outputs(input.empty() ? path("in.design.json") : input, outputs);
        } catch (const RTM_HOST_USAGE_ERROR& e) {
            return e.text;
        }
        return std::string();
    }

    std::string m_dir;
};

}  // namespace

TEST_F(RtmHostOutputs, OutputsThatCannotBeRightAreRefused)
{
    ::symlink(path("in.design.json").c_str(), path("link.design.json").c_str());
    ::link(path("in.design.json").c_str(), path("hard.design.json").c_str());
    ::mkfifo(path("fifo").c_str(), 0666);
    ::symlink("fifo", path("to_fifo").c_str());
    ::symlink("sub", path("to_sub").c_str());
    ::symlink("loop_b", path("loop_a").c_str());
    ::symlink("loop_a", path("loop_b").c_str());
    const std::string in = path("in.design.json");
    struct CASE
    {
        std::vector<RTM_HOST_OUTPUT> outputs;
        std::string message;
    };
    const CASE cases[] = {
        {{{"--out", path("o.json"), ".design.json"}},
         "--out needs a file name ending in .design.json, not '" + path("o.json") + "'"},
        {{{"--out-blif", path(".blif"), ".blif"}},
         "--out-blif needs a file name ending in .blif, not '" + path(".blif") + "'"},
        {{{"--out", in, ".design.json"}}, "--out '" + in + "' names the input '" + in + "'"},
        {{{"--out", m_dir + "/sub/../in.design.json", ".design.json"}},
         "--out '" + m_dir + "/sub/../in.design.json' names the input '" + in + "'"},
        {{{"--out", path("link.design.json"), ".design.json"}},
         "--out '" + path("link.design.json") + "' names the input '" + in + "'"},
        {{{"--out", path("hard.design.json"), ".design.json"}},
         "--out '" + path("hard.design.json") + "' names the input '" + in + "'"},
        {{{"--out", path("o.design.json"), ".design.json"}, {"--report", m_dir + "/sub/../o.design.json", ""}},
         "--report '" + m_dir + "/sub/../o.design.json' and --out '" + path("o.design.json") + "' name the same file"},
        {{{"--report", path("none/r.txt"), ""}},
         "--report '" + path("none/r.txt") + "': the directory '" + path("none") + "' does not exist"},
        {{{"--report", path("sub"), ""}}, "--report '" + path("sub") + "' is a directory"},
        {{{"--report", path("to_sub"), ""}},
         "--report '" + path("to_sub") + "' (a link to '" + path("sub") + "') is a directory"},
        {{{"--report", path("fifo"), ""}}, "--report '" + path("fifo") + "' is not a regular file"},
        {{{"--report", path("to_fifo"), ""}},
         "--report '" + path("to_fifo") + "' (a link to '" + path("fifo") + "') is not a regular file"},
        {{{"--report", path("loop_a"), ""}}, "--report '" + path("loop_a") + "' is a loop of links"},
        // Not writable even for root.
        {{{"--report", "/proc/r.txt", ""}}, "--report '/proc/r.txt': the directory '/proc' is not writable ("},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.message);
        const std::string text = refusal(c.outputs);
        EXPECT_EQ(text.substr(0, c.message.size()), c.message);
        EXPECT_EQ(text.find('\n'), std::string::npos) << text;
    }

    // Relative names resolve from the working directory; unset outputs are
    // skipped; a report may take any name.
    const fs::path home = fs::current_path();
    fs::current_path(m_dir);
    EXPECT_EQ(refusal({{"--out", "in.design.json", ".design.json"}}, path("in.design.json")),
              "--out 'in.design.json' names the input '" + path("in.design.json") + "'");
    EXPECT_EQ(
        refusal({{"--out", "", ".design.json"}, {"--out-blif", "sub/o.blif", ".blif"}, {"--report", "report", ""}}),
        "");
    fs::current_path(home);
    // The check leaves nothing behind.
    EXPECT_EQ(listing(), (std::set<std::string>{"in.design.json", "link.design.json", "hard.design.json", "sub", "fifo",
                                                "to_fifo", "to_sub", "loop_a", "loop_b"}));
}

TEST_F(RtmHostOutputs, AllFilesAreWrittenAndExistingOnesKeepTheirMode)
{
    write("old.txt", "old");
    ::chmod(path("old.txt").c_str(), 0640);
    rtm_host_write_all({{path("new.design.json"), "design"}, {path("sub/new.blif"), "blif"}, {path("old.txt"), "new"}});
    EXPECT_EQ(read("new.design.json"), "design");
    EXPECT_EQ(read("sub/new.blif"), "blif");
    EXPECT_EQ(read("old.txt"), "new");
    struct stat st;
    ASSERT_EQ(::stat(path("old.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(listing(),
              (std::set<std::string>{"in.design.json", "new.design.json", "old.txt", "sub", "sub/new.blif"}));

    // An output written as it is made gets its pieces in order, and keeps
    // the mode of the file it replaces as well.
    rtm_host_write_outputs({{path("old.txt"), "",
                             [](const auto& sink) {
                                 sink("made ", 5);
                                 sink("in ", 3);
                                 sink("pieces", 6);
                             }},
                            {path("new.design.json"), "whole", nullptr}});
    EXPECT_EQ(read("old.txt"), "made in pieces");
    EXPECT_EQ(read("new.design.json"), "whole");
    ASSERT_EQ(::stat(path("old.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(listing(),
              (std::set<std::string>{"in.design.json", "new.design.json", "old.txt", "sub", "sub/new.blif"}));
}

// A link is written through: its target is replaced (or made), from a
// temporary in the target's directory, and the link stays.
TEST_F(RtmHostOutputs, LinksAreWrittenThrough)
{
    write("sub/target.txt", "old");
    ::symlink("sub/target.txt", path("link.txt").c_str());
    ::symlink("sub/missing.txt", path("dangling.txt").c_str());
    rtm_host_write_all({{path("link.txt"), "new"}, {path("dangling.txt"), "made"}});
    EXPECT_EQ(read("sub/target.txt"), "new");
    EXPECT_EQ(read("sub/missing.txt"), "made");
    EXPECT_TRUE(fs::is_symlink(path("link.txt")));
    EXPECT_TRUE(fs::is_symlink(path("dangling.txt")));
    EXPECT_EQ(listing(), (std::set<std::string>{"in.design.json", "link.txt", "dangling.txt", "sub", "sub/target.txt",
                                                "sub/missing.txt"}));
}

// A failure at any step leaves every target as it was and no file behind.
TEST_F(RtmHostOutputs, AnyFailureLeavesEveryTargetAsItWas)
{
    write("a.txt", "old a");
    const std::set<std::string> before_dir = {"in.design.json", "a.txt", "sub"};
    auto expect_untouched = [&](const std::set<std::string>& extra) {
        std::set<std::string> want = before_dir;
        want.insert(extra.begin(), extra.end());
        EXPECT_EQ(listing(), want);
        EXPECT_EQ(read("a.txt"), "old a");
    };

    // The step between writing and renaming fails (the project database's
    // save, for one).
    EXPECT_THROW(rtm_host_write_all({{path("a.txt"), "new a"}, {path("b.txt"), "b"}},
                                    [] { throw std::runtime_error("save failed"); }),
                 std::runtime_error);
    expect_untouched({});

    // An output written as it is made fails half-way, after another was
    // written.
    EXPECT_THROW(rtm_host_write_outputs({{path("b.txt"), "b", nullptr},
                                         {path("a.txt"), "",
                                          [](const auto& sink) {
                                              sink("new", 3);
                                              throw std::runtime_error("out of room");
                                          }}}),
                 std::runtime_error);
    expect_untouched({});

    // A temporary cannot be made: the directory went away after the check.
    try {
        rtm_host_write_all({{path("a.txt"), "new a"}, {path("gone/b.txt"), "b"}});
        ADD_FAILURE() << "written";
    } catch (const RTM_HOST_WRITE_ERROR& e) {
        EXPECT_EQ(e.text, "rtm-host: cannot write " + path("gone/b.txt") + ": No such file or directory");
    }
    expect_untouched({});

    // The last rename fails (a directory took the name): the targets renamed
    // before it are put back, the new one removed.
    fs::create_directories(path("c.txt/inside"));
    try {
        rtm_host_write_all({{path("a.txt"), "new a"}, {path("b.txt"), "b"}, {path("c.txt"), "c"}});
        ADD_FAILURE() << "written";
    } catch (const RTM_HOST_WRITE_ERROR& e) {
        EXPECT_EQ(e.text.rfind("rtm-host: cannot write " + path("c.txt") + ": ", 0), 0u) << e.text;
    }
    expect_untouched({"c.txt", "c.txt/inside"});
    fs::remove_all(path("c.txt"));

    // A FIFO took a name after the check: it is not replaced.
    ::mkfifo(path("c.txt").c_str(), 0666);
    try {
        rtm_host_write_all({{path("a.txt"), "new a"}, {path("c.txt"), "c"}});
        ADD_FAILURE() << "written";
    } catch (const RTM_HOST_WRITE_ERROR& e) {
        EXPECT_EQ(e.text, "rtm-host: cannot write " + path("c.txt") + ": not a regular file");
    }
    expect_untouched({"c.txt"});
    EXPECT_TRUE(fs::is_fifo(path("c.txt")));
}

// SIGTERM while the outputs are being written and the project database
// saves its models: the temporaries of both and the work directory go, the
// old outputs and models stay, the exit status is 143. A normal end of the
// watch removes the work directory too.
TEST_F(RtmHostOutputs, SignalRemovesWhatTheRunMadeAndEndsWith143)
{
    write("a.txt", "old a");
    write("sub/design.rtm", "old model");
    fs::create_directories(path("tmp"));
    ::setenv("TMPDIR", path("tmp").c_str(), 1);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const RTM_HOST_SIGNAL_WATCH watch;
        std::ofstream(rtm_host_make_work_directory() + "/copy.tdb") << "copy";
        rtm_host_write_all({{path("a.txt"), "new a"}, {path("b.txt"), "b"}}, [this] {
            PDB_ARCHIVE archive;
            archive.open(path("sub/design"));
            archive.stage(path("sub/design.rtm"), {1, 2, 3});
            archive.stage(path("sub/design.nvd"), {4});
            ::kill(::getpid(), SIGTERM);
            for (;;) ::pause();
        });
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 143) << status;
    EXPECT_EQ(listing(), (std::set<std::string>{"in.design.json", "a.txt", "sub", "sub/design.rtm", "tmp"}));
    EXPECT_EQ(read("a.txt"), "old a");
    EXPECT_EQ(read("sub/design.rtm"), "old model");

    {
        const RTM_HOST_SIGNAL_WATCH watch;
        std::ofstream(rtm_host_make_work_directory() + "/left.tdb") << "left";
        EXPECT_EQ(listing().size(), 7u);
    }
    ::unsetenv("TMPDIR");
    EXPECT_EQ(listing(), (std::set<std::string>{"in.design.json", "a.txt", "sub", "sub/design.rtm", "tmp"}));
}

TEST(RtmHostThreads, OnlyPositiveIntegersAreThreadCounts)
{
    for (const char* good : {"1", "8", "0012", "2147483647"}) EXPECT_EQ(rtm_host_parse_threads(good), std::stoi(good));
    for (const char* bad : {"0", "-1", "+2", "", "2x", " 2", "1.5", "2147483648", "99999999999"}) {
        SCOPED_TRACE(bad);
        try {
            rtm_host_parse_threads(bad);
            ADD_FAILURE() << "accepted";
        } catch (const RTM_HOST_USAGE_ERROR& e) {
            EXPECT_EQ(e.text, std::string("--threads needs a positive integer, not '") + bad + "'");
        }
    }
}
