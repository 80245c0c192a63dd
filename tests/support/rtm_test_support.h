// Helpers shared by the engine's tests.
#pragma once

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "host/msg/msg.h"
#include "rtm/config/rtm_stats.h"

namespace rtm_test_detail {
// The expression text of the internal error that f() raises, or `none` when
// it returns; with a sub-system, expects the error to come from it.
template <class F>
std::string catch_internal_error(F&& f, const char* none, const char* sub_system)
{
    try {
        f();
    } catch (const MSG_INTERNAL_ERROR_EXCEPTION& e) {
        if (sub_system != nullptr) {
            EXPECT_EQ(e.sub_system(), sub_system);
        }
        return e.expression();
    }
    return none;
}
}  // namespace rtm_test_detail

// The expression text of the internal error that f() raises; empty when it
// returns normally.
template <class F>
std::string internal_error_text(F&& f)
{
    return rtm_test_detail::catch_internal_error(std::forward<F>(f), "", nullptr);
}

// The expression text of the engine's internal error that call() raises,
// checking it came from the engine; "<no internal error>" when it returns.
template <class F>
std::string rtm_internal_error(F&& call)
{
    return rtm_test_detail::catch_internal_error(std::forward<F>(call), "<no internal error>", "RTM");
}

// The lines recorded so far on the host debug channel "rtm".
inline std::vector<std::string> rtm_channel_lines()
{
    std::vector<std::string> out;
    for (const MSG_DEBUG_LINE& l : msg_debug_lines())
        if (l.tag == "rtm") out.push_back(l.text);
    return out;
}

// Whether the host debug channel "rtm" recorded exactly this line.
inline bool rtm_logged(const std::string& line)
{
    for (const std::string& l : rtm_channel_lines())
        if (l == line) return true;
    return false;
}

// Whether a line of the host debug channel "rtm" contains the text.
inline bool rtm_logged_containing(const std::string& text)
{
    for (const std::string& l : rtm_channel_lines())
        if (l.find(text) != std::string::npos) return true;
    return false;
}

// The texts of all lines recorded so far on the host debug channels.
inline std::vector<std::string> debug_line_texts()
{
    std::vector<std::string> out;
    for (const MSG_DEBUG_LINE& l : msg_debug_lines()) out.push_back(l.text);
    return out;
}

// Whether debug lines containing the texts were written in this order.
inline bool debug_logged_in_order(const std::vector<std::string>& texts)
{
    size_t next = 0;
    for (const std::string& line : debug_line_texts())
        if (next < texts.size() && line.find(texts[next]) != std::string::npos) ++next;
    return next == texts.size();
}

// Whether a line of any host debug channel contains the text.
inline bool debug_logged_containing(const std::string& text)
{
    for (const MSG_DEBUG_LINE& l : msg_debug_lines())
        if (l.text.find(text) != std::string::npos) return true;
    return false;
}

// The value of the run's integer statistic with this name; a test failure
// and -1 when there is none.
inline int64_t rtm_int_stat(const std::string& name)
{
    for (int i = 0; i < RTM_STATS::NUM_INT_STATS; ++i)
        if (name == RTM_STATS::INT_STATS_NAMES[i]) return RTM_STATS::INT_STATS[i].load();
    ADD_FAILURE() << "no statistic " << name;
    return -1;
}

// The whole text of a file; empty when it cannot be read.
inline std::string read_text_file(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}
