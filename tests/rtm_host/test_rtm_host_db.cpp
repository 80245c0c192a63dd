// rtm-host retime --db DIR: the project database directory of a request.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/rtm_test_command.h"

extern char** environ;

namespace {

const std::string l_design = std::string(RTM_SOURCE_DIR) + "/examples/iscas89/s27.blif";

using RUN = RTM_TEST_COMMAND_RUN;

class RtmHostDb : public RTM_TEST_COMMAND_TEST
{
protected:
    RtmHostDb() : RTM_TEST_COMMAND_TEST("db") {}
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

namespace {

// The lines of `text` that begin with `start`.
std::vector<std::string> l_lines_with(const std::string& text, const std::string& start)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(start, 0) == 0) out.push_back(line);
    return out;
}

// The message lines of errors, internal ones included.
std::vector<std::string> l_errors(const std::string& out)
{
    std::vector<std::string> errors = l_lines_with(out, "Error (");
    for (const std::string& line : l_lines_with(out, "Internal Error")) errors.push_back(line);
    return errors;
}

std::string l_slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

// A model file that is empty (a run killed while saving, before the files
// were replaced whole), cut short or not an archive: one error line names
// it, the run goes on without it, writes a new one and exits 2; the next
// run reads the new one and succeeds. Temporaries a killed run left go.
TEST_F(RtmHostDb, DamagedModelFileIsReportedOnceAndReplaced)
{
    // Registers that may move write the generic database too.
    const std::string retime = "retime " + l_design + " --db db --ini " + std::string(RTM_SOURCE_DIR) +
                               "/examples/power_up_dont_care.ini";
    ASSERT_EQ(run(retime).status, 0);
    struct CASE
    {
        std::string file;
        std::function<std::string(const std::string&)> damage;
        std::string error;
    };
    const std::vector<CASE> cases = {
        {"design.rtm.nvd", [](const std::string&) { return std::string(); }, "(byte 0): truncated segment"},
        {"design.rtm.nvd", [](const std::string& v) { return v.substr(0, v.size() / 2); }, "checksum mismatch"},
        {"design.rtm.nvd", [](const std::string&) { return std::string(64, 'x'); }, "not an archive segment"},
        {"design.generic_rtm.rtm", [](const std::string&) { return std::string(); }, "(byte 0): truncated segment"},
        {"design.generic_rtm.rtm", [](const std::string& v) { return v.substr(0, v.size() - 1); },
         "checksum mismatch"},
    };
    // Without its compile record a database keeps its models as they are (a
    // repeated run would put back those it started from), so each run below
    // reads what the test left.
    const auto forget_compile = [this] { std::filesystem::remove(path("db/rtm-host.compile")); };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.file + ": " + c.error);
        forget_compile();
        const std::string file = path("db/" + c.file);
        const std::string valid = l_slurp(file);
        ASSERT_FALSE(valid.empty());
        std::ofstream(file, std::ios::binary | std::ios::trunc) << c.damage(valid);
        // What a run killed before its rename leaves beside the file.
        const std::string temporary = path("db/." + c.file + ".tmp.Ab12Cd");
        std::ofstream(temporary) << "partial";

        const RUN damaged = run(retime);
        EXPECT_EQ(damaged.status, 2) << damaged.out << damaged.err;
        const std::vector<std::string> errors = l_errors(damaged.out);
        ASSERT_EQ(errors.size(), 1u) << damaged.out;
        EXPECT_EQ(errors[0].rfind("Error (20130): Cannot read " + file, 0), 0u) << errors[0];
        EXPECT_NE(errors[0].find(c.error), std::string::npos) << errors[0];
        EXPECT_EQ(l_lines_with(damaged.out, "retime: ").back(), "retime: finished, but 1 error was posted");
        EXPECT_EQ(l_slurp(file), valid);
        EXPECT_FALSE(std::filesystem::exists(temporary));

        forget_compile();
        const RUN next = run(retime);
        EXPECT_EQ(next.status, 0) << next.out << next.err;
        EXPECT_TRUE(l_errors(next.out).empty()) << next.out;
    }
}

// A run holds its database directory: a second one waits for it, or with
// --db-wait gives up (exit 2) naming the lock. Here the test holds the lock,
// so what each run does does not depend on timing.
TEST_F(RtmHostDb, SecondRunOnALockedDatabaseWaitsOrRefuses)
{
    std::filesystem::create_directories(path("db"));
    const std::string lock = path("db/rtm-host.lock");
    const int fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);

    const std::string retime = "retime " + l_design + " --db db";
    const RUN refused = run(retime + " --db-wait 0");
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.err, "rtm-host: --db '" + path("db") + "': in use by another run (the lock '" + lock +
                               "' is held)\n");
    EXPECT_EQ(refused.out, "");
    const RUN bad_wait = run(retime + " --db-wait soon");
    EXPECT_EQ(bad_wait.status, 2);
    EXPECT_EQ(bad_wait.err, "rtm-host: --db-wait needs a whole number of seconds, not 'soon'\n");

    // The waiting run says so on stderr; until the lock is given back it
    // cannot pass it.
    const std::string command = "cd " + m_dir + " && exec " + std::string(RTM_HOST_BIN) + " " + retime + " >" +
                                path("wait.out") + " 2>" + path("wait.err");
    const char* argv[] = {"/bin/sh", "-c", command.c_str(), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ), 0);
    const std::string waiting = "rtm-host: waiting for the lock " + lock + " held by another run\n";
    int status = 0;
    // Bounded only so that a broken build cannot hang the test.
    for (int i = 0; i < 60000 && l_slurp(path("wait.err")) != waiting; ++i) {
        ASSERT_EQ(waitpid(pid, &status, WNOHANG), 0) << "the second run ended: " << l_slurp(path("wait.err"));
        ::usleep(2000);
    }
    EXPECT_EQ(l_slurp(path("wait.err")), waiting);
    EXPECT_EQ(waitpid(pid, &status, WNOHANG), 0);
    EXPECT_FALSE(std::filesystem::exists(path("db/design.rtm.nvd")));
    ::close(fd);
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << l_slurp(path("wait.out"));
    EXPECT_NE(l_slurp(path("wait.out")).find("\nretime: succeeded\n"), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(path("db/design.rtm.nvd")));
}

// Two runs started together on one new directory: one after the other, each
// succeeds, and what they leave reads back without an error.
TEST_F(RtmHostDb, TwoRunsOnOneDatabaseBothSucceed)
{
    const std::string one = "cd " + m_dir + " && " + std::string(RTM_HOST_BIN) + " retime " + l_design + " --db db";
    const RUN both = rtm_test_run_command("(" + one + " >a.out 2>a.err; echo $? >a.rc) & (" + one +
                                              " >b.out 2>b.err; echo $? >b.rc) & wait",
                                          path("out.txt"), path("err.txt"));
    EXPECT_EQ(both.status, 0);
    for (const char* name : {"a", "b"}) {
        const std::string n = name;
        EXPECT_EQ(l_slurp(path(n + ".rc")), "0\n") << l_slurp(path(n + ".out")) << l_slurp(path(n + ".err"));
        EXPECT_TRUE(l_errors(l_slurp(path(n + ".out"))).empty()) << l_slurp(path(n + ".out"));
    }
    const RUN after = run("retime " + l_design + " --db db");
    EXPECT_EQ(after.status, 0) << after.out;
    EXPECT_TRUE(l_errors(after.out).empty()) << after.out;
}

// A save that fails (here at the size limit on files, as on a full disk)
// names the file and the cause; the old model file stays.
TEST_F(RtmHostDb, FailedSaveNamesTheFileAndTheCause)
{
    // The failing run continues from the first one's design, with its models.
    ASSERT_EQ(run("retime " + l_design + " --db db --out a.design.json").status, 0);
    const std::string nvd = path("db/design.rtm.nvd");
    const std::string before = l_slurp(nvd);
    ASSERT_FALSE(before.empty());
    // One byte short of the model file; standard output goes where no limit
    // applies, standard error into a pipe.
    int pipe_fds[2];
    ASSERT_EQ(::pipe(pipe_fds), 0);
    const std::string bin = RTM_HOST_BIN;
    const pid_t pid = fork();
    if (pid == 0) {
        const struct rlimit limit = {before.size() - 1, before.size() - 1};
        signal(SIGXFSZ, SIG_IGN);
        const int null_fd = ::open("/dev/null", O_WRONLY);
        if (::chdir(m_dir.c_str()) != 0 || null_fd < 0 || ::setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(99);
        ::dup2(null_fd, 1);
        ::dup2(pipe_fds[1], 2);
        ::close(pipe_fds[0]);
        ::execl(bin.c_str(), bin.c_str(), "retime", "a.design.json", "--db", "db", static_cast<char*>(nullptr));
        _exit(98);
    }
    ::close(pipe_fds[1]);
    std::string err;
    char buffer[4096];
    for (ssize_t n; (n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0;) err.append(buffer, static_cast<size_t>(n));
    ::close(pipe_fds[0]);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << status << err;
    // The reader's warnings on the design come first.
    const std::string line = "\nretime: cannot save the project database in " + path("db") + ": Cannot write " +
                             nvd + ": " + std::strerror(EFBIG) + "\n";
    EXPECT_EQ(("\n" + err).substr(std::max(err.size() + 1, line.size()) - line.size()), line) << err;
    EXPECT_EQ(l_slurp(nvd), before);
}

namespace {

// The extra reset cycles of clk on the summary line.
int l_reset_cycles(const std::string& out)
{
    const std::string key = "extra reset cycles: clk ";
    const size_t at = out.find(key);
    return at == std::string::npos ? 0 : std::stoi(out.substr(at + key.size()));
}

}  // namespace

// The engine adds each run's extra reset cycles to those the database keeps:
// the stages of one compile sum up. Another design starts a new compile (the
// old models are kept aside), a repeated run starts from the models of the
// one it repeats, and a run on the design the last one wrote continues it.
TEST_F(RtmHostDb, ModelsFollowTheCompileOfTheirDesign)
{
    const std::string ini = " --ini " + std::string(RTM_SOURCE_DIR) + "/examples/power_up_dont_care.ini";
    const std::string other = std::string(RTM_SOURCE_DIR) + "/examples/iscas89/s298.blif";
    const auto retime = [&](const std::string& design, const std::string& db, const std::string& more) {
        const RUN r = run("retime " + design + " --clock clk=1ns --db " + db + ini + more);
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        return r;
    };
    const int s27_alone = l_reset_cycles(retime(l_design, "fresh1", " --out a.design.json").out);
    const int a_alone = l_reset_cycles(retime("a.design.json", "fresh2", "").out);
    const int other_alone = l_reset_cycles(retime(other, "fresh3", "").out);
    ASSERT_GT(s27_alone, 0);

    const std::string moved = "rtm-host: --db '" + path("db") + "' held the models of another design; they are moved to '" +
                              path("db/rtm-host.previous") + "' and this run starts a new compile\n";
    EXPECT_EQ(l_reset_cycles(retime(l_design, "db", "").out), s27_alone);
    const std::string models = l_slurp(path("db/design.generic_rtm.rtm"));
    // The same design again, twice: each run as the first.
    for (int i = 0; i < 2; ++i) {
        const RUN again = retime(l_design, "db", "");
        EXPECT_EQ(l_reset_cycles(again.out), s27_alone);
        EXPECT_EQ(again.err.find("held the models"), std::string::npos) << again.err;
    }
    // Another design: a new compile; the first one's models are kept aside.
    const RUN switched = retime(other, "db", "");
    EXPECT_EQ(l_reset_cycles(switched.out), other_alone);
    EXPECT_NE(switched.err.find(moved), std::string::npos) << switched.err;
    EXPECT_EQ(l_slurp(path("db/rtm-host.previous/design.generic_rtm.rtm")), models);
    // Back to the first design, then on from the design it wrote: the second
    // stage adds its cycles to the first one's (on a fresh database it has
    // a_alone), and a repeat of it starts where it started.
    EXPECT_EQ(l_reset_cycles(retime(l_design, "db", " --out b.design.json").out), s27_alone);
    EXPECT_EQ(l_slurp(path("b.design.json")), l_slurp(path("a.design.json")));
    const int second_stage = l_reset_cycles(retime("b.design.json", "db", "").out);
    EXPECT_GE(second_stage, s27_alone + a_alone);
    EXPECT_EQ(l_reset_cycles(retime("b.design.json", "db", "").out), second_stage);
}
