// The debug log: file selection, the once-per-process logging decision, line
// format and the copy of every line on the host debug channel.
//
// Each test runs in its own process, so the logging decision is still open
// when a test starts; the fixture moves into a fresh directory for the files.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/cfg/cfg.h"
#include "host/msg/msg.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_dbg.h"
#include "tests/support/rtm_test_temp_dir.h"

namespace fs = std::filesystem;

namespace {

const char* const s_appending = "RTM DEBUG reinitializing with same filename; appending";

class RtmDbg : public RTM_TEST_TEMP_DIR_FIXTURE
{
protected:
    void SetUp() override
    {
        RTM_TEST_TEMP_DIR_FIXTURE::SetUp();
        msg_set_debug_channel("rtm", 2);
    }
    // Logging on as a user would turn it on: the INI key, then a refresh.
    static void enable_file_logging()
    {
        cfg_set_value("RTM_WRITE_LOG_FILE", "on");
        RTM_CFG::RTM_WRITE_LOG_FILE.refresh();
    }

    static void write(const std::string& name, const std::string& text) { std::ofstream(name) << text; }

    // Texts of the host channel lines of the engine, oldest first.
    static std::vector<std::string> channel()
    {
        std::vector<std::string> out;
        for (const MSG_DEBUG_LINE& l : msg_debug_lines()) {
            EXPECT_EQ(l.tag, "rtm");
            EXPECT_EQ(l.level, 2);
            out.push_back(l.text);
        }
        return out;
    }
};

using Lines = std::vector<std::string>;

}  // namespace

TEST_F(RtmDbg, LoggingOffWritesNoFileButEveryLineReachesTheChannel)
{
    RTM_DBG::init("rtm_debug.log", false, false);
    RTM_DBG::msg("value %d of %s", 5, "x");
    RTM_DBG::msg_if(true, "kept");
    RTM_DBG::msg_if(false, "dropped");

    EXPECT_EQ(file_count(), 0u);
    EXPECT_EQ(RTM_DBG::s_file_name, "");
    EXPECT_EQ(RTM_DBG::s_file_stream, nullptr);
    EXPECT_FALSE(RTM_DBG::s_should_write_debug_logs);
    EXPECT_EQ(channel(), (Lines{"value 5 of x", "kept"}));

    // Without RTM_DUP_LOG_TO_MSG the lines go nowhere.
    cfg_set_value("RTM_DUP_LOG_TO_MSG", "off");
    RTM_CFG::RTM_DUP_LOG_TO_MSG.refresh();
    msg_clear_records();
    RTM_DBG::msg("silent");
    EXPECT_EQ(channel(), Lines{});
}

// The decision is made by the first init or msg of the process and never
// revisited: it needs the option and the host channel "rtm".
TEST_F(RtmDbg, LoggingDecisionIsMadeOnce)
{
    RTM_DBG::msg("first");  // decides: option off
    enable_file_logging();
    RTM_DBG::init("late.log");
    RTM_DBG::msg("second");
    EXPECT_TRUE(RTM_DBG::s_called_basic_init);
    EXPECT_FALSE(RTM_DBG::s_should_write_debug_logs);
    EXPECT_EQ(file_count(), 0u);
}

TEST_F(RtmDbg, OptionOnButHostChannelOffWritesNoFile)
{
    msg_set_debug_channel("rtm", -1);
    enable_file_logging();
    RTM_DBG::init("a.log");
    RTM_DBG::msg("line");
    EXPECT_FALSE(RTM_DBG::s_should_write_debug_logs);
    EXPECT_EQ(file_count(), 0u);
}

// A, B, A: created, created, appended; a file from an earlier process is
// emptied on its first use.
TEST_F(RtmDbg, ReturningToAUsedNameAppends)
{
    write("a.log", "from an earlier process\n");
    write("b.log", "from an earlier process\n");
    enable_file_logging();

    RTM_DBG::init("a.log");
    RTM_DBG::msg("a1");
    RTM_DBG::init("b.log");
    RTM_DBG::msg("b1");
    RTM_DBG::init("a.log");
    RTM_DBG::msg("a2");

    EXPECT_EQ(read("a.log"), "a1\na2\n");
    EXPECT_EQ(read("b.log"), "b1\n");
    EXPECT_EQ(RTM_DBG::s_file_name, "a.log");
    EXPECT_TRUE(RTM_DBG::s_opened_files.exists("a.log"));
    EXPECT_TRUE(RTM_DBG::s_opened_files.exists("b.log"));
    EXPECT_EQ(channel(),
              (Lines{"Initializing RTM DEBUG with filename a.log", "a1", "Initializing RTM DEBUG with filename b.log",
                     "b1", "Initializing RTM DEBUG with filename a.log", s_appending, "a2"}));
}

TEST_F(RtmDbg, OpenModeOfAFreshSelection)
{
    struct CASE
    {
        const char* name;
        bool used_before;  // selected once already in this process
        bool truncate_reopened;
        bool append;
        const char* expected;  // after "old\n" was in the file and "new" is written
        bool appending_line;
    };
    const CASE cases[] = {
        {"first.log", false, false, false, "new\n", false},
        {"first_append.log", false, false, true, "old\nnew\n", true},
        {"reused.log", true, false, false, "old\nnew\n", true},
        {"reused_truncate.log", true, true, false, "new\n", false},
        {"reused_truncate_append.log", true, true, true, "old\nnew\n", true},
    };
    enable_file_logging();
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.used_before) {
            RTM_DBG::init(c.name);
            RTM_DBG::init("other.log");
        }
        write(c.name, "old\n");
        msg_clear_records();
        RTM_DBG::init(c.name, c.truncate_reopened, c.append);
        RTM_DBG::msg("new");
        EXPECT_EQ(read(c.name), c.expected);
        Lines expected{std::string("Initializing RTM DEBUG with filename ") + c.name};
        if (c.appending_line) expected.push_back(s_appending);
        expected.push_back("new");
        EXPECT_EQ(channel(), expected);
    }
}

TEST_F(RtmDbg, SelectingTheCurrentFileOrNoFileKeepsTheCurrentFile)
{
    enable_file_logging();
    RTM_DBG::init("a.log");
    RTM_DBG::msg("1");
    const std::ofstream* stream = RTM_DBG::s_file_stream;
    msg_clear_records();

    RTM_DBG::init("a.log", true, true);  // no reopen, no truncation, no line
    RTM_DBG::msg("2");
    RTM_DBG::init(nullptr);
    RTM_DBG::msg("3");

    EXPECT_EQ(RTM_DBG::s_file_stream, stream);
    EXPECT_EQ(RTM_DBG::s_file_name, "a.log");
    EXPECT_EQ(read("a.log"), "1\n2\n3\n");
    EXPECT_EQ(channel(), (Lines{"2", "Initializing RTM DEBUG with no file", "3"}));
}

TEST_F(RtmDbg, LineIsTheTextAndOneNewline)
{
    enable_file_logging();
    RTM_DBG::init("a.log");
    RTM_DBG::msg("ends in newline\n");
    RTM_DBG::msg("%s|%5.2f|%%", "text", 3.14159);
    RTM_DBG::msg("%s", "");
    EXPECT_EQ(read("a.log"), "ends in newline\n\ntext| 3.14|%\n\n");
}

// A line written before any file was selected does not end the run: it goes
// to the host channel only.
TEST_F(RtmDbg, LineBeforeAnyFileIsSelectedGoesToTheChannelOnly)
{
    enable_file_logging();
    EXPECT_NO_THROW(RTM_DBG::msg("early %d", 1));
    EXPECT_TRUE(RTM_DBG::s_should_write_debug_logs);
    EXPECT_EQ(file_count(), 0u);

    RTM_DBG::init("a.log");
    RTM_DBG::msg("late");
    EXPECT_EQ(read("a.log"), "late\n");
    EXPECT_EQ(channel(), (Lines{"early 1", "Initializing RTM DEBUG with filename a.log", "late"}));
}

// A file that cannot be opened: one channel line names it, its lines are
// dropped, and the name counts as used.
TEST_F(RtmDbg, UnopenableFileDropsLinesAndSaysSoOnce)
{
    enable_file_logging();
    const std::string name = "no_such_dir/x.log";
    RTM_DBG::init(name.c_str());
    RTM_DBG::msg("lost");
    RTM_DBG::init(name.c_str());
    RTM_DBG::msg("lost again");

    EXPECT_EQ(RTM_DBG::s_file_name, name);
    ASSERT_NE(RTM_DBG::s_file_stream, nullptr);
    EXPECT_FALSE(RTM_DBG::s_file_stream->is_open());
    EXPECT_TRUE(RTM_DBG::s_opened_files.exists(name));
    EXPECT_EQ(channel(), (Lines{"Initializing RTM DEBUG with filename " + name,
                                "RTM DEBUG cannot open " + name + "; its lines are dropped", "lost", "lost again"}));

    // Leaving it and coming back appends (the name was used).
    RTM_DBG::init("a.log");
    msg_clear_records();
    RTM_DBG::init(name.c_str());
    EXPECT_EQ(channel()[1], s_appending);
}

// A capped site writes its first `limit` uses and the limit line after the
// last of them; skipped uses count; with RTM_DBG_MSG_LIMIT_ENFORCED off every
// use is written and none counts.
TEST_F(RtmDbg, CappedSiteStopsAtItsLimit)
{
    auto uses = [](RTM_DBG_CAP& cap, int skipped, int written) {
        for (int i = 0; i < skipped; ++i) cap.skip();
        for (int i = 1; i <= written; ++i) RTM_DBG::msg_capped(cap, "site.cpp", 7, "use %d", i);
    };
    const std::string limit_line = "WARNING: message limit (3) reached for site.cpp, 7";
    msg_clear_records();
    RTM_DBG_CAP plain(3);
    uses(plain, 0, 5);
    EXPECT_EQ(channel(), (Lines{"use 1", "use 2", "use 3", limit_line}));

    msg_clear_records();
    RTM_DBG_CAP after_skips(3);
    uses(after_skips, 2, 3);
    EXPECT_EQ(channel(), (Lines{"use 1", limit_line}));

    cfg_set_value("RTM_DBG_MSG_LIMIT_ENFORCED", "off");
    RTM_CFG::RTM_DBG_MSG_LIMIT_ENFORCED.refresh();
    msg_clear_records();
    RTM_DBG_CAP unlimited(3);
    uses(unlimited, 4, 4);
    EXPECT_EQ(channel(), (Lines{"use 1", "use 2", "use 3", "use 4"}));
    cfg_set_value("RTM_DBG_MSG_LIMIT_ENFORCED", "on");
    RTM_CFG::RTM_DBG_MSG_LIMIT_ENFORCED.refresh();
    msg_clear_records();
    uses(unlimited, 0, 4);
    EXPECT_EQ(channel(), (Lines{"use 1", "use 2", "use 3", limit_line}));
}
