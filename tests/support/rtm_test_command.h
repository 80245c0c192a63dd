// Running a command line as a user runs it, for the command-line host's
// tests.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// The exit status of a command (-1 when it did not exit) and what it wrote.
struct RTM_TEST_COMMAND_RUN
{
    int status;
    std::string out;
    std::string err;
};

// Runs the shell command with its output and error streams sent to the two
// files, and returns what they hold; the files are removed.
inline RTM_TEST_COMMAND_RUN rtm_test_run_command(const std::string& command, const std::string& out_path,
                                                 const std::string& err_path)
{
    const std::string cmd = command + " >" + out_path + " 2>" + err_path;
    const int rc = std::system(cmd.c_str());
    auto slurp = [](const std::string& p) {
        std::ifstream in(p);
        std::stringstream s;
        s << in.rdbuf();
        std::remove(p.c_str());
        return s.str();
    };
    return RTM_TEST_COMMAND_RUN{WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, slurp(out_path), slurp(err_path)};
}

// The whole text of a file; empty when it cannot be read.
inline std::string rtm_test_read_file(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The lines of `text` that start with `prefix`, the prefix taken off.
inline std::vector<std::string> rtm_test_lines_after(const std::string& text, const std::string& prefix)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(prefix, 0) == 0) out.push_back(line.substr(prefix.size()));
    return out;
}

// The cells of a text report table's rows (lines "; a ; b ;"), trimmed: the
// rows from the line after the one at `at` (the table's title) to the
// table's closing border.
inline std::vector<std::vector<std::string>> rtm_test_text_table_rows(const std::string& report, size_t at)
{
    std::vector<std::vector<std::string>> rows;
    std::istringstream in(report.substr(at));
    std::string line;
    std::getline(in, line);
    for (int borders = 0; std::getline(in, line) && borders < 3;) {
        if (line.rfind("+", 0) == 0) {
            ++borders;
            continue;
        }
        if (line.rfind("; ", 0) != 0) continue;
        std::vector<std::string> cells;
        std::istringstream parts(line.substr(1));
        for (std::string cell; std::getline(parts, cell, ';');) {
            cell.erase(0, cell.find_first_not_of(' '));
            cell.erase(cell.find_last_not_of(' ') + 1);
            cells.push_back(cell);
        }
        rows.push_back(cells);
    }
    return rows;
}

#ifdef RTM_HOST_BIN
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

// A command-line test with a directory of its own (named after `tag` and the
// process), made before each test and removed after it; rtm-host runs there,
// where its default database would go.
class RTM_TEST_COMMAND_TEST : public testing::Test
{
protected:
    explicit RTM_TEST_COMMAND_TEST(const std::string& tag)
        : m_dir(testing::TempDir() + "rtm_host_" + tag + "_" + std::to_string(::getpid()))
    {
    }
    void SetUp() override { std::filesystem::create_directories(m_dir); }
    void TearDown() override
    {
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }
    std::string path(const std::string& name) const { return m_dir + "/" + name; }
    // rtm-host with `args`; what it wrote is read back from two files there.
    RTM_TEST_COMMAND_RUN run(const std::string& args) const
    {
        return rtm_test_run_command("cd " + m_dir + " && " + std::string(RTM_HOST_BIN) + " " + args, path("out.txt"),
                                    path("err.txt"));
    }

    const std::string m_dir;
};
#endif
