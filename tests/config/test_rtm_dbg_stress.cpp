// Debug-log lines written by many threads at once stay whole, in the file and
// on the host channel, and the first lines of a process may race into the
// logging decision.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "host/cfg/cfg.h"
#include "host/msg/msg.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_dbg.h"

namespace fs = std::filesystem;

namespace {

constexpr int s_threads = 8;
constexpr int s_lines_per_thread = 1500;

// Thread t's line i carries a payload whose length and letter follow from
// (t, i), so a torn or merged line cannot pass the check.
std::string l_payload(int t, int i)
{
    return std::string(static_cast<size_t>(1 + (t * 131 + i * 17) % 300), static_cast<char>('a' + t));
}

void l_write_lines(int t)
{
    for (int i = 0; i < s_lines_per_thread; ++i) RTM_DBG::msg("t=%d i=%d %s", t, i, l_payload(t, i).c_str());
}

void l_run_threads()
{
    std::vector<std::thread> threads;
    for (int t = 0; t < s_threads; ++t) threads.emplace_back(l_write_lines, t);
    for (std::thread& th : threads) th.join();
}

// Every expected line exactly once, nothing else.
void l_check_lines(const std::vector<std::string>& lines)
{
    ASSERT_EQ(lines.size(), static_cast<size_t>(s_threads * s_lines_per_thread));
    std::set<std::pair<int, int>> seen;
    for (const std::string& line : lines) {
        int t = -1, i = -1, consumed = 0;
        ASSERT_EQ(std::sscanf(line.c_str(), "t=%d i=%d %n", &t, &i, &consumed), 2) << line;
        ASSERT_TRUE(t >= 0 && t < s_threads && i >= 0 && i < s_lines_per_thread) << line;
        ASSERT_EQ(line.substr(static_cast<size_t>(consumed)), l_payload(t, i)) << line;
        ASSERT_TRUE(seen.insert({t, i}).second) << "twice: " << line;
    }
}

std::vector<std::string> l_channel_texts()
{
    std::vector<std::string> out;
    for (const MSG_DEBUG_LINE& l : msg_debug_lines()) out.push_back(l.text);
    return out;
}

}  // namespace

TEST(RtmDbgStress, ConcurrentLinesStayWholeInFileAndChannel)
{
    char pattern[] = "/tmp/test_rtm_dbg_stress_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const fs::path dir = pattern;
    const fs::path file = dir / "stress.log";

    msg_set_debug_channel("rtm", 2);
    cfg_set_value("RTM_WRITE_LOG_FILE", "on");
    RTM_CFG::RTM_WRITE_LOG_FILE.refresh();
    RTM_DBG::init(file.c_str());
    msg_clear_records();

    l_run_threads();

    std::vector<std::string> lines;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    l_check_lines(lines);
    l_check_lines(l_channel_texts());
    fs::remove_all(dir);
}

// No entry point selected a file yet: every thread's first line runs into the
// one-time decision at once.
TEST(RtmDbgStress, FirstLinesOfAProcessRaceIntoTheDecision)
{
    msg_set_debug_channel("rtm", 2);
    ASSERT_FALSE(RTM_DBG::s_called_basic_init);

    l_run_threads();

    EXPECT_TRUE(RTM_DBG::s_called_basic_init);
    EXPECT_FALSE(RTM_DBG::s_should_write_debug_logs);
    l_check_lines(l_channel_texts());
}
