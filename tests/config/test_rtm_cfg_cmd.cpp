// The "rtm_cfg" command run through a real Tcl interpreter, the
// changed-options report and developer-assertion warnings.
//
// Each test runs in its own process: options start at their defaults, the
// record is empty and the developer-assertion switch is unread. File logging
// is off, so debug-log lines are read from the host channel.
#include <gtest/gtest.h>

#include <tcl.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "host/cfg/cfg.h"
#include "host/msg/msg.h"
#include "host/ztcl/ztcl.h"
#include "ktl_ops.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_assert.h"
#include "rtm/config/rtm_cfg_cmd.h"
#include "rtm/config/rtm_dbg.h"
#include "rtm/flow/rtm_tcl_args_auto.h"

namespace {

using Lines = std::vector<std::string>;

class RtmCfgCmd : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Tcl_FindExecutable(nullptr);
        m_interp = Tcl_CreateInterp();
        Tcl_CreateObjCommand(m_interp, "rtm_cfg", rtm_rtm_cfg, nullptr, nullptr);
        ztcl_set_interpreter(m_interp);
        msg_set_debug_channel("rtm", 2);
    }
    void TearDown() override
    {
        ztcl_set_interpreter(nullptr);
        Tcl_DeleteInterp(m_interp);
    }

    int eval(const std::string& script)
    {
        const int code = Tcl_Eval(m_interp, script.c_str());
        m_result = Tcl_GetStringResult(m_interp);
        return code;
    }

    static Lines log_lines()
    {
        Lines out;
        for (const MSG_DEBUG_LINE& l : msg_debug_lines()) out.push_back(l.text);
        return out;
    }

    static bool recorded(const std::string& name)
    {
        return RTM_CFG::get_changed_inis().find(name) != RTM_CFG::get_changed_inis().end();
    }

    Tcl_Interp* m_interp = nullptr;
    std::string m_result;
};

}  // namespace

// ---------------------------------------------------------------------------
// The command
// ---------------------------------------------------------------------------

TEST_F(RtmCfgCmd, SetsTheIniLogsAndRefreshesEveryOptionInTableOrder)
{
    // Set behind the options' back: only a refresh shows it.
    cfg_set_value("RTM_DONT_TOUCH_EXTRA_VERBOSE", "on");
    ASSERT_FALSE(RTM_CFG::RTM_DONT_TOUCH_EXTRA_VERBOSE.m_value);

    ASSERT_EQ(eval("rtm_cfg RTM_ENABLE_CLOCK_MAP off"), TCL_OK) << m_result;

    EXPECT_EQ(cfg_get_value("RTM_ENABLE_CLOCK_MAP"), "off");
    EXPECT_FALSE(RTM_CFG::RTM_ENABLE_CLOCK_MAP.m_value);
    // Followers see their source's new value in the same pass.
    EXPECT_FALSE(RTM_CFG::RTM_HEURISTIC_CONSTRAINTS_USING_CLOCK_MAP.m_value);
    EXPECT_FALSE(RTM_CFG::RTM_HEURISTIC_CONSTRAINTS_CROSS_SECTOR_CHECK.m_value);
    EXPECT_TRUE(RTM_CFG::RTM_DONT_TOUCH_EXTRA_VERBOSE.m_value);
    EXPECT_TRUE(recorded("RTM_ENABLE_CLOCK_MAP"));
    EXPECT_FALSE(recorded("RTM_HEURISTIC_CONSTRAINTS_USING_CLOCK_MAP"));
    EXPECT_EQ(log_lines(), Lines{"Setting cfg RTM_ENABLE_CLOCK_MAP=off"});
    EXPECT_TRUE(ztcl_printed_messages().empty());
}

// With file logging on, the command in a fresh process writes before any
// entry point selected a log: the line goes to the host channel and the
// command goes on.
TEST_F(RtmCfgCmd, WorksBeforeAnyLogFileIsSelected)
{
    cfg_set_value("RTM_WRITE_LOG_FILE", "on");
    RTM_CFG::RTM_WRITE_LOG_FILE.refresh();
    ASSERT_EQ(eval("rtm_cfg RTM_RETIME_RAMS on"), TCL_OK) << m_result;
    EXPECT_TRUE(RTM_DBG::s_should_write_debug_logs);
    EXPECT_EQ(RTM_DBG::s_file_stream, nullptr);
    EXPECT_TRUE(RTM_CFG::RTM_RETIME_RAMS.m_value);
    EXPECT_EQ(log_lines(), Lines{"Setting cfg RTM_RETIME_RAMS=on"});
}

TEST_F(RtmCfgCmd, AnyKeyAndAnyValueTextIsAccepted)
{
    ASSERT_EQ(eval("rtm_cfg RTM_UNLOAD_ATOM_THRESHOLD -1"), TCL_OK) << m_result;
    EXPECT_EQ(RTM_CFG::RTM_UNLOAD_ATOM_THRESHOLD.m_value, -1);

    // A lower-case key that is no option: set, every option refreshed,
    // nothing else changes.
    const unsigned int size = RTM_CFG::get_changed_inis().size();
    ASSERT_EQ(eval("rtm_cfg some_lower_case_key {two words}"), TCL_OK) << m_result;
    EXPECT_EQ(cfg_get_value("some_lower_case_key"), "two words");
    EXPECT_EQ(RTM_CFG::get_changed_inis().size(), size);

    // "--" lets a value start with a dash.
    ASSERT_EQ(eval("rtm_cfg -- some_lower_case_key -text"), TCL_OK) << m_result;
    EXPECT_EQ(cfg_get_value("some_lower_case_key"), "-text");
}

TEST_F(RtmCfgCmd, RejectedArgumentsPrintOopsAndChangeNothing)
{
    const char* const scripts[] = {
        "rtm_cfg",
        "rtm_cfg RTM_RETIME_RAMS",
        "rtm_cfg RTM_RETIME_RAMS on extra",
        "rtm_cfg -bogus RTM_RETIME_RAMS on",
    };
    cfg_set_value("RTM_DONT_TOUCH_EXTRA_VERBOSE", "on");
    for (const char* script : scripts) {
        SCOPED_TRACE(script);
        msg_clear_records();
        ztcl_clear_printed_messages();
        EXPECT_EQ(eval(script), TCL_ERROR);
        EXPECT_NE(m_result.find("rtm_cfg"), std::string::npos) << m_result;
        EXPECT_EQ(ztcl_printed_messages(), Lines{"Oops"});
        EXPECT_EQ(log_lines(), Lines{"rtm_cfg: Oops"});
        EXPECT_EQ(cfg_get_value("RTM_RETIME_RAMS"), "");
        EXPECT_FALSE(RTM_CFG::RTM_RETIME_RAMS.m_value);
        EXPECT_FALSE(RTM_CFG::RTM_DONT_TOUCH_EXTRA_VERBOSE.m_value);  // no refresh
    }
}

TEST_F(RtmCfgCmd, HelpDoesNothingElse)
{
    const char* const scripts[] = {
        "rtm_cfg -h",
        "rtm_cfg -help",
        "rtm_cfg -long_help",
        "rtm_cfg -h RTM_RETIME_RAMS on",
        "rtm_cfg RTM_RETIME_RAMS on -help",
        "rtm_cfg -long_help RTM_RETIME_RAMS",
    };
    cfg_set_value("RTM_DONT_TOUCH_EXTRA_VERBOSE", "on");
    for (const char* script : scripts) {
        SCOPED_TRACE(script);
        msg_clear_records();
        ztcl_clear_printed_messages();
        EXPECT_EQ(eval(script), TCL_OK) << m_result;
        EXPECT_EQ(ztcl_printed_messages(), Lines{"Usage: rtm_cfg <config> <value>"});
        EXPECT_EQ(log_lines(), Lines{});
        EXPECT_EQ(cfg_get_value("RTM_RETIME_RAMS"), "");
        EXPECT_FALSE(RTM_CFG::RTM_DONT_TOUCH_EXTRA_VERBOSE.m_value);
    }
}

TEST_F(RtmCfgCmd, ParserReadsBothPositionalsAndNeedsAHolder)
{
    Tcl_Obj* objv[] = {Tcl_NewStringObj("rtm_cfg", -1), Tcl_NewStringObj("KEY", -1), Tcl_NewStringObj("-0.5", -1)};
    for (Tcl_Obj* o : objv) Tcl_IncrRefCount(o);
    ZTCL_ARGS args;
    bool help = false;
    EXPECT_EQ(rtm_init_rtm_cfg(&args, &help, 3, objv), TCL_OK);
    EXPECT_FALSE(help);
    EXPECT_STREQ(args.get_one_arg_pos_option(4), "KEY");
    EXPECT_STREQ(args.get_one_arg_pos_option(5), "-0.5");
    EXPECT_EQ(args.get_one_arg_pos_option(6), nullptr);

    try {
        rtm_init_rtm_cfg(nullptr, &help, 3, objv);
        ADD_FAILURE() << "no internal error";
    } catch (const MSG_INTERNAL_ERROR_EXCEPTION& e) {
        EXPECT_EQ(e.expression(), "args != 0");
        EXPECT_EQ(e.sub_system(), "RTM");
    }
    for (Tcl_Obj* o : objv) Tcl_DecrRefCount(o);
}

// The refresh falls back to the mode default: a value the per-run policy
// forced is replaced until the next reload.
TEST_F(RtmCfgCmd, RefreshReplacesForcedValues)
{
    RTM_CFG::RTM_CLOCK_MAP_PRE_CACHE.m_value = true;  // as a forcing policy would
    ASSERT_EQ(eval("rtm_cfg some_lower_case_key 1"), TCL_OK) << m_result;
    EXPECT_FALSE(RTM_CFG::RTM_CLOCK_MAP_PRE_CACHE.m_value);
}

// ---------------------------------------------------------------------------
// The report
// ---------------------------------------------------------------------------

TEST_F(RtmCfgCmd, ReportOfAnEmptyRecordIsTheHeadingOnly)
{
    ASSERT_EQ(RTM_CFG::get_changed_inis().size(), 0u);
    RTM_CFG::report_changed_inis();
    EXPECT_EQ(log_lines(), Lines{"INIs set:"});
}

TEST_F(RtmCfgCmd, NameRecordedOnceStaysRecordedWithTheCurrentIniText)
{
    ASSERT_EQ(eval("rtm_cfg RTM_ENABLE_CLOCK_MAP off"), TCL_OK) << m_result;
    ASSERT_EQ(eval("rtm_cfg RTM_ENABLE_CLOCK_MAP on"), TCL_OK) << m_result;
    EXPECT_TRUE(RTM_CFG::RTM_ENABLE_CLOCK_MAP.m_value);  // its mode default again
    msg_clear_records();
    RTM_CFG::report_changed_inis();
    EXPECT_EQ(log_lines(), (Lines{"INIs set:", "    RTM_ENABLE_CLOCK_MAP=on"}));
}

// The lines come bucket by bucket; within one bucket the report's copy
// reverses the record's newest-first chain, so names come oldest first.
TEST_F(RtmCfgCmd, ReportListsNamesInCopyOrder)
{
    const unsigned int buckets = RTM_CFG::get_changed_inis().bucket_count();
    auto bucket = [&](const std::string& n) { return KTL_OPS<std::string>::hash(n) % buckets; };

    // The first `count` names of the family that share a bucket (not `avoid`).
    auto bucket_mates = [&](const std::string& prefix, size_t count, unsigned int avoid) {
        std::map<unsigned int, Lines> found;
        for (int i = 0;; ++i) {
            const std::string n = prefix + std::to_string(i);
            if (bucket(n) == avoid) continue;
            Lines& mates = found[bucket(n)];
            mates.push_back(n);
            if (mates.size() == count) return mates;
        }
    };
    const Lines x = bucket_mates("rtm_test_key_", 3, buckets);
    const Lines y = bucket_mates("rtm_other_key_", 2, bucket(x[0]));
    // Recorded interleaved; one name has no INI text.
    const Lines names = {x[0], y[0], "rtm_unset_key", x[1], y[1], x[2]};

    for (size_t i = 0; i < names.size(); ++i) {
        if (names[i] != "rtm_unset_key") cfg_set_value(names[i], "v" + std::to_string(i));
        RTM_CFG::record_changed_ini(names[i]);
    }

    Lines expected = names;
    std::stable_sort(expected.begin(), expected.end(),
                     [&](const std::string& a, const std::string& b) { return bucket(a) < bucket(b); });
    for (std::string& n : expected) n = "    " + n + "=" + cfg_get_value(n);
    expected.insert(expected.begin(), "INIs set:");

    msg_clear_records();
    RTM_CFG::report_changed_inis();
    EXPECT_EQ(log_lines(), expected);
}

// ---------------------------------------------------------------------------
// Developer assertions
// ---------------------------------------------------------------------------

TEST_F(RtmCfgCmd, DeveloperAssertionEndsTheRunWhileAssertionsAreOn)
{
    const int line = __LINE__ + 2;
    try {
        RTM_DEV_ASSERT(1 + 1 == 3, "node (id=%d) %s has no usable fanin", 7, "n7");
        ADD_FAILURE() << "no internal error";
    } catch (const MSG_INTERNAL_ERROR_EXCEPTION& e) {
        EXPECT_EQ(e.expression(), "node (id=7) n7 has no usable fanin");
        EXPECT_EQ(e.sub_system(), "RTM");
        EXPECT_EQ(e.file(), __FILE__);
        EXPECT_EQ(e.line(), line);
    }
    EXPECT_NO_THROW(RTM_DEV_ASSERT(true, "never"));
    EXPECT_EQ(log_lines(), Lines{});
}

TEST_F(RtmCfgCmd, DeveloperAssertionOnlyWarnsWhenSwitchedOff)
{
    cfg_set_value("rtm_force_disable_dev_assert", "on");
    const int line = __LINE__ + 1;
    EXPECT_NO_THROW(RTM_DEV_ASSERT(false, "bad %s", "edge"));
    EXPECT_EQ(log_lines(), Lines{"Internal Warning: Sub-system: RTM, File: " + std::string(__FILE__) +
                                 ", Line: " + std::to_string(line) + "\nbad edge"});

    // The message is cut to the 4096-byte buffer.
    msg_clear_records();
    EXPECT_NO_THROW(RTM_DEV_ASSERT(false, "%s", std::string(5000, 'x').c_str()));
    const std::string text = log_lines().at(0);
    EXPECT_EQ(text.substr(text.find('\n') + 1), std::string(4095, 'x'));
}
