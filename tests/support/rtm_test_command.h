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
