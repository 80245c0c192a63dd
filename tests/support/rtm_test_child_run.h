// Running a test again alone in a child process of its test program, for
// settings the engine reads once per process or when it is loaded.
#pragma once

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "host/cfg/cfg.h"

extern char** environ;

// Settings the engine reads when it is loaded reach a child run through
// RTMHOST_INI: the engine library the tests link loads that file before the
// engine's own initialisers run.

// Whether this process is a child run marked by the variable.
inline bool rtm_test_is_child(const char* marker) { return std::getenv(marker) != nullptr; }

// Runs the current test again alone in a child process with the variable
// `marker` set (unless null), the variables of `env` set and, when `ini_text` is given,
// RTMHOST_INI naming a file of that text; the child's result is the test's.
inline void rtm_test_run_in_child(const char* marker, const char* ini_text = nullptr,
                                  const std::vector<std::pair<std::string, std::string>>& env = {})
{
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string name = std::string(info->test_suite_name()) + "." + info->name();
    const std::string ini = ::testing::TempDir() + "rtm_test_child_" + std::to_string(getpid()) + ".ini";
    if (ini_text != nullptr) {
        std::ofstream(ini) << ini_text;
        setenv("RTMHOST_INI", ini.c_str(), 1);
    }
    if (marker != nullptr) setenv(marker, "1", 1);
    for (const auto& v : env) setenv(v.first.c_str(), v.second.c_str(), 1);
    const std::string filter = "--gtest_filter=" + name;
    char exe[] = "/proc/self/exe";
    std::vector<char*> argv{exe, const_cast<char*>(filter.c_str()), nullptr};
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, exe, nullptr, nullptr, argv.data(), environ);
    int status = 0;
    const pid_t waited = spawned == 0 ? waitpid(pid, &status, 0) : -1;
    for (const auto& v : env) unsetenv(v.first.c_str());
    if (marker != nullptr) unsetenv(marker);
    if (ini_text != nullptr) {
        unsetenv("RTMHOST_INI");
        std::remove(ini.c_str());
    }
    ASSERT_EQ(spawned, 0);
    ASSERT_EQ(waited, pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child run of " << name << " failed";
}
