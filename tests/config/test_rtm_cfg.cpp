// Option objects, registry, changed-options record and the option table.
//
// Each test runs in its own process (gtest_discover_tests), so every test
// starts from the load-time state: an empty INI, every option at its default,
// an empty record and an unread developer-assertion switch.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ostream>
#include <set>
#include <string>

#include "host/cfg/cfg.h"
#include "host/msg/msg.h"
#include "rtm/config/rtm_cfg.h"

namespace {

// Searches with find() because operator[] would insert an empty entry for an unknown key and so
// change the registry under test. Returning the registered pointer lets a test check which object
// answers to a key, not merely that the key is present.
RTM_CFG_INI* l_find(const std::string& name)
{
    auto it = RTM_CFG::s_rtm_cfg_inis->find(name);
    return it == RTM_CFG::s_rtm_cfg_inis->end() ? nullptr : it->second;
}

// Copies the changed-options record into a sorted std::set, so comparisons do not depend on the
// order in which the record hands out its names. Each entry's mapped value must be true; a false
// one fails the calling test, but the walk goes on.
std::set<std::string> l_recorded()
{
    std::set<std::string> names;
    for (auto it = RTM_CFG::begin_changed_inis(); it != RTM_CFG::end_changed_inis(); ++it) {
        EXPECT_TRUE(it->second) << it->first;
        names.insert(it->first);
    }
    return names;
}

// Expects `stmt` to raise the internal error with `expression`.
template <class F>
void l_expect_internal_error(F&& stmt, const std::string& expression)
{
    // ADD_FAILURE is reached only when stmt() returns normally. An exception of another type is
    // not caught here and fails the test through the framework. The expression is compared as
    // exact text, so rewording an asserted condition in the registry means changing the strings
    // passed in by the tests.
    try {
        stmt();
        ADD_FAILURE() << "no internal error, expected " << expression;
    } catch (const MSG_INTERNAL_ERROR_EXCEPTION& e) {
        EXPECT_EQ(e.expression(), expression);
        EXPECT_EQ(e.sub_system(), "RTM");
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// The table
// ---------------------------------------------------------------------------

TEST(RtmCfgTable, ShapeCountsAndNames)
{
    // A fatal ASSERT, since the next line dereferences the pointer.
    ASSERT_NE(RTM_CFG::s_rtm_cfg_list, nullptr);
    const auto& list = *RTM_CFG::s_rtm_cfg_list;
    ASSERT_EQ(list.size(), 788u);
    // Equal sizes, together with the per-name lookup in the loop, show that the list and the map
    // hold the same options: none is listed twice and none is reachable through only one of them.
    EXPECT_EQ(RTM_CFG::s_rtm_cfg_inis->size(), 788u);

    int bools_on = 0, bools_off = 0, ints = 0, floats = 0, follows = 0, rtm = 0, racad = 0;
    // Holds the options already passed in the walk. An option is inserted at the end of its own
    // iteration, so a follower finds its source here only if the source stands strictly earlier in
    // the list.
    std::set<const RTM_CFG_INI*> seen;
    for (const RTM_CFG_INI* ini : list) {
        const std::string name = ini->get_name();
        EXPECT_EQ(l_find(name), ini) << name;
        for (char c : name) EXPECT_TRUE((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_') << name;
        // rfind with position 0 can match only at the start of the name, which makes it a prefix
        // test. The bool result adds 0 or 1 to the counter.
        rtm += name.rfind("RTM_", 0) == 0;
        racad += name.rfind("RACAD_", 0) == 0;
        // The first matching cast decides the class. This relies on RTM_CFG_BOOL_DFLT not being
        // derived from RTM_CFG_BOOL: otherwise followers would be counted as plain booleans and
        // their order check would never run.
        if (auto* b = dynamic_cast<const RTM_CFG_BOOL*>(ini)) {
            (b->m_default ? bools_on : bools_off)++;
        } else if (dynamic_cast<const RTM_CFG_INT*>(ini)) {
            ++ints;
        } else if (dynamic_cast<const RTM_CFG_FLOAT*>(ini)) {
            ++floats;
        } else if (auto* d = dynamic_cast<const RTM_CFG_BOOL_DFLT*>(ini)) {
            ++follows;
            // A follower comes after the boolean it follows.
            EXPECT_TRUE(seen.count(&d->m_default_option)) << name;
        } else {
            ADD_FAILURE() << name << " has an unexpected class";
        }
        seen.insert(ini);
    }
    // The class counts add up to the whole table: 183 + 365 + 192 + 29 + 19 = 788. The prefix
    // counts do too, 786 + 2 = 788, so no name starts with anything else. Adding or removing an
    // option means changing a class count, a prefix count and the sizes above together.
    EXPECT_EQ(bools_on, 183);
    EXPECT_EQ(bools_off, 365);
    EXPECT_EQ(ints, 192);
    EXPECT_EQ(floats, 29);
    EXPECT_EQ(follows, 19);
    EXPECT_EQ(rtm, 786);
    EXPECT_EQ(racad, 2);
}

// FNV-1a over "CLASS NAME DEFAULT" lines in registration order, checked
// against the value computed from the option table itself: catches any name,
// class, default, source or order that drifts from it.
TEST(RtmCfgTable, OrderNamesClassesAndDefaultsMatchTheTable)
{
    uint64_t h = 0xcbf29ce484222325ull;
    auto feed = [&h](const std::string& s) {
        // Each byte is XORed in before the multiplication, which is what makes this the 1a
        // variant. Reading the text as unsigned char keeps bytes above 127 from being
        // sign-extended, and the 64-bit product wraps by definition.
        for (unsigned char c : s) h = (h ^ c) * 0x100000001b3ull;
    };
    char buf[512];
    // Every option becomes one text line ending in a newline, which keeps neighbouring entries
    // apart in the hash. Floats are printed with %.9g because nine significant digits tell any two
    // different float values apart. A follower has no default of its own, so the key of its source
    // is hashed instead.
    for (const RTM_CFG_INI* ini : *RTM_CFG::s_rtm_cfg_list) {
        const char* n = ini->get_name();
        if (auto* b = dynamic_cast<const RTM_CFG_BOOL*>(ini))
            std::snprintf(buf, sizeof buf, "bool %s %d\n", n, b->m_default ? 1 : 0);
        else if (auto* i = dynamic_cast<const RTM_CFG_INT*>(ini))
            std::snprintf(buf, sizeof buf, "int %s %d\n", n, i->m_default);
        else if (auto* f = dynamic_cast<const RTM_CFG_FLOAT*>(ini))
            std::snprintf(buf, sizeof buf, "float %s %.9g\n", n, static_cast<double>(f->m_default));
        else if (auto* d = dynamic_cast<const RTM_CFG_BOOL_DFLT*>(ini))
            std::snprintf(buf, sizeof buf, "dflt %s %s\n", n, d->m_default_option.get_name());
        feed(buf);
    }
    // The hash depends on order, so even swapping two neighbouring options changes it. A
    // deliberate change to the table needs a new constant here as well as new counts in the shape
    // test.
    EXPECT_EQ(h, 0x9228164358292e78ull);
}

TEST(RtmCfgTable, SpotValuesAndMembersWithOtherKeys)
{
    // get_name() returns the INI key, which for these two members is longer than the C++ name.
    EXPECT_STREQ(RTM_CFG::RTM_RETIME_OUTPUT_CONSTANTS.get_name(), "RTM_RETIME_OUTPUT_CONSTANTS_ILLEGAL_POF");
    EXPECT_STREQ(RTM_CFG::RTM_ENABLE_INITIAL_CONDITION.get_name(), "RTM_ENABLE_INITIAL_CONDITION_ILLEGAL_POF_IF_OFF");
    EXPECT_EQ(l_find("RTM_RETIME_OUTPUT_CONSTANTS"), nullptr);
    EXPECT_EQ(l_find("RTM_ENABLE_INITIAL_CONDITION"), nullptr);

    EXPECT_TRUE(RTM_CFG::RTM_ENABLE_INITIAL_CONDITION.m_default);
    EXPECT_EQ(RTM_CFG::RTM_SKIP_BAD_SCT_THRESHOLD.m_default, -40000);
    EXPECT_EQ(RTM_CFG::RTM_RACAD_MCF_ARC_THRESHOLD.m_default, 999000000);
    EXPECT_EQ(RTM_CFG::RTM_FLOW_RETIMER_SETUP_THRESHOLD.m_default, 0);  // an int, not a float
    EXPECT_FLOAT_EQ(RTM_CFG::RTM_RACAD_SP_SKEW_THRESHOLD.m_default, 275.0f);
    EXPECT_FLOAT_EQ(RTM_CFG::RTM_HEURISTIC_SR_GRANULARITY.m_default, 0.05f);
    // Compares addresses: the follower must refer to this very option object, not to another one
    // with an equal value.
    EXPECT_EQ(&RTM_CFG::RTM_SDC_EXCEPTION_VERBOSE.m_default_option, &RTM_CFG::RTM_SDC_EXCEPTION_EXTRA_VERBOSE);

    // Table order: first, last, and the boundaries of a group's lists.
    const auto& list = *RTM_CFG::s_rtm_cfg_list;
    EXPECT_EQ(list.front(), &RTM_CFG::RTM_RETIME_ECC_RAMS);
    EXPECT_EQ(list.back(), &RTM_CFG::RTM_SDC_EXCEPTION_VERBOSE);
    // Indexes start at zero, so these are the 31st and 32nd options. An option inserted anywhere
    // before them shifts both checks.
    EXPECT_EQ(list[30], &RTM_CFG::RTM_DONT_TOUCH_VERBOSE);
    EXPECT_EQ(list[31], &RTM_CFG::RTM_TREAT_ALL_CLOCK_SOURCES_AS_TIMING_NODES);
}

TEST(RtmCfgTable, EmptyIniGivesDefaultsAndAnEmptyRecord)
{
    for (const RTM_CFG_INI* ini : *RTM_CFG::s_rtm_cfg_list) {
        const std::string n = ini->get_name();
        if (auto* b = dynamic_cast<const RTM_CFG_BOOL*>(ini)) {
            // No refresh is called first, so these are the values the options took when they were
            // constructed at load time.
            EXPECT_EQ(b->m_value, b->m_default) << n;
            EXPECT_EQ(b->m_mode_default, b->m_default) << n;
        } else if (auto* i = dynamic_cast<const RTM_CFG_INT*>(ini)) {
            EXPECT_EQ(i->m_value, i->m_default) << n;
            EXPECT_EQ(i->m_mode_default, i->m_default) << n;
        } else if (auto* f = dynamic_cast<const RTM_CFG_FLOAT*>(ini)) {
            EXPECT_EQ(f->m_value, f->m_default) << n;
            EXPECT_EQ(f->m_mode_default, f->m_default) << n;
        } else if (auto* d = dynamic_cast<const RTM_CFG_BOOL_DFLT*>(ini)) {
            EXPECT_EQ(d->m_value, d->m_default_option.m_value) << n;
            // Among the sources that have followers, only RTM_ENABLE_CLOCK_MAP is on by default. A
            // follower is therefore expected to be true exactly when that is its source, and false
            // otherwise.
            EXPECT_EQ(d->m_value, &d->m_default_option == &RTM_CFG::RTM_ENABLE_CLOCK_MAP) << n;
        }
    }
    EXPECT_TRUE(RTM_CFG::RTM_HEURISTIC_CONSTRAINTS_USING_CLOCK_MAP.m_value);
    EXPECT_TRUE(RTM_CFG::RTM_HEURISTIC_CONSTRAINTS_CROSS_SECTOR_CHECK.m_value);
    // The record object has to exist even when nothing has been recorded, because l_recorded()
    // iterates over it next.
    ASSERT_NE(RTM_CFG::s_changed_inis, nullptr);
    EXPECT_TRUE(l_recorded().empty());

    EXPECT_EQ(RTM_CFG::s_mode, RTM_CFG::CFG_MODE_NONE);
    EXPECT_FALSE(RTM_CFG::is_early_rtm_mode());
    EXPECT_STREQ(RTM_CFG::RTM_POST_COMPUTE_SLACK_SCRIPT_NAME, "rtm_post_compute_slack_script.tcl");
    EXPECT_STREQ(RTM_CFG::RTM_RACAD_POST_COMPUTE_SLACK_SCRIPT_NAME, "rtm_racad_post_compute_slack_script.tcl");
}

// The member name is not an INI key; the longer key is.
TEST(RtmCfgTable, MembersAnswerOnlyToTheirKeys)
{
    cfg_set_value("RTM_RETIME_OUTPUT_CONSTANTS", "on");
    cfg_set_value("RTM_ENABLE_INITIAL_CONDITION", "off");
    // cfg_set_value changes only the INI. An option keeps its cached m_value until it is
    // refreshed, so without this call the checks below would pass whatever the keys were.
    RTM_CFG::refresh_all_cfgs();
    EXPECT_FALSE(RTM_CFG::RTM_RETIME_OUTPUT_CONSTANTS.m_value);
    EXPECT_TRUE(RTM_CFG::RTM_ENABLE_INITIAL_CONDITION.m_value);
    EXPECT_TRUE(l_recorded().empty());

    cfg_set_value("RTM_RETIME_OUTPUT_CONSTANTS_ILLEGAL_POF", "on");
    cfg_set_value("RTM_ENABLE_INITIAL_CONDITION_ILLEGAL_POF_IF_OFF", "off");
    RTM_CFG::refresh_all_cfgs();
    EXPECT_TRUE(RTM_CFG::RTM_RETIME_OUTPUT_CONSTANTS.m_value);
    EXPECT_FALSE(RTM_CFG::RTM_ENABLE_INITIAL_CONDITION.m_value);
    // The short keys are still set at this point, yet only the long ones are recorded, since those
    // are the keys the options read.
    EXPECT_EQ(l_recorded(), (std::set<std::string>{"RTM_RETIME_OUTPUT_CONSTANTS_ILLEGAL_POF",
                                                   "RTM_ENABLE_INITIAL_CONDITION_ILLEGAL_POF_IF_OFF"}));
}

// One pass in table order: the followers see the source's new value at once.
TEST(RtmCfgTable, ClockMapOffTurnsOffItsFollowersInOnePass)
{
    cfg_set_value("RTM_ENABLE_CLOCK_MAP", "off");
    RTM_CFG::refresh_all_cfgs();
    EXPECT_FALSE(RTM_CFG::RTM_ENABLE_CLOCK_MAP.m_value);
    EXPECT_FALSE(RTM_CFG::RTM_HEURISTIC_CONSTRAINTS_USING_CLOCK_MAP.m_value);
    EXPECT_FALSE(RTM_CFG::RTM_HEURISTIC_CONSTRAINTS_CROSS_SECTOR_CHECK.m_value);
    // The followers changed from true to false but are not recorded. Their fallback is the
    // source's current value, now false, and their answer equals it.
    EXPECT_EQ(l_recorded(), std::set<std::string>{"RTM_ENABLE_CLOCK_MAP"});

    // A follower's own key wins over its source, and then it is recorded.
    cfg_set_value("RTM_HEURISTIC_CONSTRAINTS_CROSS_SECTOR_CHECK", "on");
    // The source stays off, so the fallback of both followers is false. The cross-sector option
    // reads "on" from its own key, differs from that fallback and is recorded; the other one still
    // follows the source.
    RTM_CFG::reload(nullptr);
    EXPECT_FALSE(RTM_CFG::RTM_HEURISTIC_CONSTRAINTS_USING_CLOCK_MAP.m_value);
    EXPECT_TRUE(RTM_CFG::RTM_HEURISTIC_CONSTRAINTS_CROSS_SECTOR_CHECK.m_value);
    EXPECT_EQ(l_recorded(),
              (std::set<std::string>{"RTM_ENABLE_CLOCK_MAP", "RTM_HEURISTIC_CONSTRAINTS_CROSS_SECTOR_CHECK"}));
}

TEST(RtmCfgTable, ModeSelectedPairs)
{
    // Before any per-run reload the post-fit options answer.
    EXPECT_TRUE(RTM_CFG::RTM_MINIMIZE_SETUP_COST.get_value());
    EXPECT_FALSE(RTM_CFG::RTM_USE_FREE_FF_AFTER_LUT.get_value());

    // Written straight into m_value, so neither the INI nor the record is involved. While the mode
    // is still CFG_MODE_NONE, the early option has no effect on the answer of the pair.
    RTM_CFG::RTM_USE_FREE_FF_AFTER_LUT_IN_EARLY_RETIMER.m_value = true;
    EXPECT_FALSE(RTM_CFG::RTM_USE_FREE_FF_AFTER_LUT.get_value());
    // The pair looks at s_mode when get_value() is called, so changing the mode switches the
    // answer with no refresh. RTM_USE_FREE_FF_AFTER_LUT now gives the true set above, and
    // RTM_MINIMIZE_SETUP_COST goes from true to false.
    RTM_CFG::s_mode = RTM_CFG::CFG_MODE_EARLY_RTM;
    EXPECT_TRUE(RTM_CFG::is_early_rtm_mode());
    EXPECT_TRUE(RTM_CFG::RTM_USE_FREE_FF_AFTER_LUT.get_value());
    EXPECT_FALSE(RTM_CFG::RTM_MINIMIZE_SETUP_COST.get_value());
    RTM_CFG::s_mode = RTM_CFG::CFG_MODE_POST_FIT_RTM;
    EXPECT_FALSE(RTM_CFG::RTM_USE_FREE_FF_AFTER_LUT.get_value());
    // The conversion to bool must pick by mode just as get_value() does, so a pair can be used
    // directly in a condition.
    EXPECT_TRUE(static_cast<bool>(RTM_CFG::RTM_MINIMIZE_SETUP_COST));
}

TEST(RtmCfgTable, HoldOffNeedsBothSwitches)
{
    const struct
    {
        bool dyn, stat, off;
    } cases[] = {{false, false, false}, {true, false, false}, {false, true, false}, {true, true, true}};
    for (auto c : cases) {
        // Both switches are overwritten in each round, so no case depends on the one before it.
        RTM_CFG::RTM_HOLD_DISABLE_DYNAMIC_CONSTRAINTS.m_value = c.dyn;
        RTM_CFG::RTM_HOLD_DISABLE_STATIC_CONSTRAINTS.m_value = c.stat;
        EXPECT_EQ(RTM_CFG::is_hold_off(), c.off) << c.dyn << c.stat;
    }
}

// ---------------------------------------------------------------------------
// Option objects (test-only names; each registers for its scope)
// ---------------------------------------------------------------------------

TEST(RtmCfgOption, ConstructionReadsTheIniAndRecordsAgainstTheFallback)
{
    // The keys have to be set before the options are built, because the constructor itself reads
    // the INI.
    cfg_set_value("TEST_SRC_EXTRA_VERBOSE", "on");
    cfg_set_value("TEST_INT", "7");
    {
        RTM_CFG_BOOL src("TEST_SRC_EXTRA_VERBOSE", false);
        // The follower refers to src, so src must be declared first. Locals are destroyed in
        // reverse order, which also ends the follower before its source.
        RTM_CFG_BOOL_DFLT follower("TEST_SRC_VERBOSE", src);
        RTM_CFG_INT minus_one("TEST_MINUS_ONE", -1);
        RTM_CFG_INT seven("TEST_INT", 3);
        EXPECT_TRUE(src.m_value);
        EXPECT_FALSE(src.m_default);
        EXPECT_FALSE(src.m_mode_default);
        EXPECT_TRUE(follower.m_value);
        EXPECT_EQ(minus_one.m_value, -1);
        EXPECT_EQ(seven.m_value, 7);
        // The INI answer 7 goes into m_value only; the constructor argument 3 stays as the mode
        // default, the value to fall back to and compare with.
        EXPECT_EQ(seven.m_mode_default, 3);
        // 788 table options plus the four in this scope. New registrations go to the end of the
        // list.
        EXPECT_EQ(RTM_CFG::s_rtm_cfg_list->size(), 792u);
        EXPECT_EQ(RTM_CFG::s_rtm_cfg_list->back(), &seven);
    }
    // The record outlives the options; their registrations do not.
    EXPECT_EQ(l_recorded(), (std::set<std::string>{"TEST_SRC_EXTRA_VERBOSE", "TEST_INT"}));
    EXPECT_EQ(RTM_CFG::s_rtm_cfg_list->size(), 788u);
    EXPECT_EQ(l_find("TEST_INT"), nullptr);
}

TEST(RtmCfgOption, BoolRecordsAgainstTheModeDefaultNotTheDefault)
{
    RTM_CFG_BOOL opt("TEST_BOOL", false);
    opt.m_mode_default = true;
    // "on" differs from the default false but equals the mode default true, so nothing is
    // recorded. "off" below is the reverse: it equals the default, yet it is recorded.
    cfg_set_value("TEST_BOOL", "on");
    opt.refresh();
    EXPECT_TRUE(opt.m_value);
    EXPECT_TRUE(l_recorded().empty());

    cfg_set_value("TEST_BOOL", "off");
    opt.refresh();
    EXPECT_FALSE(opt.m_value);
    EXPECT_EQ(l_recorded(), std::set<std::string>{"TEST_BOOL"});

    // Once recorded, always recorded.
    cfg_unset_value("TEST_BOOL");
    // With the key gone, the value falls back to the mode default true, not to the default false.
    opt.refresh();
    EXPECT_TRUE(opt.m_value);
    EXPECT_EQ(l_recorded(), std::set<std::string>{"TEST_BOOL"});
}

TEST(RtmCfgOption, FloatComparesTheNarrowedAnswer)
{
    const struct
    {
        const char* text;
        float value;
        bool recorded;
    } cases[] = {
        {"0.05", 0.05f, false},
        {"0.050000001", 0.05f, false},  // same float once narrowed
        {"0.1", 0.1f, true},
        {"not a number", 0.05f, false},  // the host answers the fallback
    };
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        const auto& c = cases[i];
        // Each case needs a key of its own, because a name stays in the record once it is there
        // and would spoil the count of a later case.
        const std::string name = "TEST_FLOAT_" + std::to_string(i);
        cfg_set_value(name, c.text);
        RTM_CFG_FLOAT opt(name.c_str(), 0.05f);
        EXPECT_EQ(opt.m_value, c.value) << c.text;
        EXPECT_EQ(l_recorded().count(name), c.recorded ? 1u : 0u) << c.text;
    }
    // NaN compares unequal to everything, itself included. It therefore always counts as different
    // from the fallback and is recorded, and the value has to be checked with isnan instead of
    // EXPECT_EQ.
    cfg_set_value("TEST_NAN", "nan");
    RTM_CFG_FLOAT nan_opt("TEST_NAN", 0.05f);
    EXPECT_TRUE(std::isnan(nan_opt.m_value));
    EXPECT_EQ(l_recorded().count("TEST_NAN"), 1u);
}

TEST(RtmCfgOption, ResetRestoresOnlyTheModeDefault)
{
    RTM_CFG_INT opt("TEST_RESET_INT", 5);
    opt.m_mode_default = 9;
    opt.m_value = 11;
    // reset() copies the default 5 over the mode default 9 and leaves the value at 11. Only the
    // refresh that follows brings the value to 5, since the key has no INI text.
    opt.reset();
    EXPECT_EQ(opt.m_mode_default, 5);
    EXPECT_EQ(opt.m_value, 11);
    opt.refresh();
    EXPECT_EQ(opt.m_value, 5);

    RTM_CFG_BOOL src("TEST_RESET_SRC", false);
    RTM_CFG_BOOL_DFLT follower("TEST_RESET_FOLLOWER", src);
    // The source is now true, but neither follower.reset() nor reset_all_cfgs() passes that on.
    // The reset also leaves src.m_value at true, which is why the later follower.refresh() reads
    // true.
    src.m_value = true;
    follower.reset();
    EXPECT_FALSE(follower.m_value);
    RTM_CFG::reset_all_cfgs();
    EXPECT_FALSE(follower.m_value);
    follower.refresh();
    EXPECT_TRUE(follower.m_value);
    // Writing m_value directly records nothing, and both refreshes gave exactly their fallback.
    EXPECT_TRUE(l_recorded().empty());
}

TEST(RtmCfgOption, DoubleAndStringOptions)
{
    cfg_set_value("TEST_STRING", "abc");
    RTM_CFG_DOUBLE dbl("TEST_DOUBLE", 0.25);
    // A string option takes no default argument, so it is recorded here because the INI supplies
    // text for it, while the unset one below is not.
    RTM_CFG_STRING str("TEST_STRING");
    RTM_CFG_STRING empty("TEST_EMPTY_STRING");
    EXPECT_EQ(dbl.m_value, 0.25);
    EXPECT_EQ(str.m_value, "abc");
    EXPECT_EQ(empty.m_value, "");
    EXPECT_EQ(l_recorded(), std::set<std::string>{"TEST_STRING"});
}

// ---------------------------------------------------------------------------
// Registry
// ---------------------------------------------------------------------------

TEST(RtmCfgRegistry, MisuseIsAnInternalError)
{
    // The constructor itself raises the error, so no second object comes into being. The key must
    // still lead to the original option and the list must keep its length: a rejected duplicate
    // leaves no trace.
    l_expect_internal_error([] { RTM_CFG_BOOL dup("RTM_SKIP_VERBOSE", true); },
                            "s_rtm_cfg_inis->find(name) == s_rtm_cfg_inis->end()");
    EXPECT_EQ(l_find("RTM_SKIP_VERBOSE"), &RTM_CFG::RTM_SKIP_VERBOSE);
    EXPECT_EQ(RTM_CFG::s_rtm_cfg_list->size(), 788u);

    l_expect_internal_error([] { RTM_CFG::remove_callback("TEST_UNKNOWN", nullptr); },
                            "s_rtm_cfg_inis->find(name) != s_rtm_cfg_inis->end()");
    // The name is known but belongs to another object. This second check keeps one option from
    // removing another's registration, and the entry must survive the attempt.
    l_expect_internal_error([] { RTM_CFG::remove_callback("RTM_SKIP_VERBOSE", &RTM_CFG::RTM_DO_TOP_SORT); },
                            "s_rtm_cfg_inis->at(name) == callback");
    EXPECT_EQ(l_find("RTM_SKIP_VERBOSE"), &RTM_CFG::RTM_SKIP_VERBOSE);
}

// ---------------------------------------------------------------------------
// INI wrappers for keys that are not options
// ---------------------------------------------------------------------------

TEST(RtmCfgWrappers, RecordWhenTheAnswerDiffersFromTheFallback)
{
    cfg_set_value("test_b", "on");
    cfg_set_value("test_i", "4");
    cfg_set_value("test_f", "0.5");
    cfg_set_value("test_d", "0.5");
    cfg_set_value("test_s", "x");
    // The key is set, but the answer equals the fallback passed in, so it is not recorded. What
    // counts is a differing answer, not the presence of a key.
    EXPECT_TRUE(RTM_CFG::cfg_is_on("test_b", true));
    EXPECT_EQ(RTM_CFG::cfg_get_int_value("test_i", 4), 4);
    EXPECT_EQ(RTM_CFG::cfg_get_float_value("test_f", 0.5f), 0.5f);
    EXPECT_EQ(RTM_CFG::cfg_get_double_value("test_d", 0.5), 0.5);
    EXPECT_EQ(RTM_CFG::cfg_get_value("test_unset"), "");
    EXPECT_TRUE(l_recorded().empty());

    // The same keys with other fallbacks: test_i answers 4 against 0 and is now recorded. Whether
    // a key is recorded thus depends on the fallback each caller passes.
    EXPECT_TRUE(RTM_CFG::cfg_is_on("test_b", false));
    EXPECT_EQ(RTM_CFG::cfg_get_int_value("test_i", 0), 4);
    EXPECT_EQ(RTM_CFG::cfg_get_float_value("test_f", 1.0f), 0.5f);
    EXPECT_EQ(RTM_CFG::cfg_get_double_value("test_d", 1.0), 0.5);
    EXPECT_EQ(RTM_CFG::cfg_get_value("test_s"), "x");
    EXPECT_EQ(l_recorded(), (std::set<std::string>{"test_b", "test_i", "test_f", "test_d", "test_s"}));
}

// ---------------------------------------------------------------------------
// Assertion switches
// ---------------------------------------------------------------------------

struct DEV_IE_CASE
{
    // Becomes part of the test name, so it must be unique within the suite and made of letters and
    // digits only.
    const char* label;
    const char* enable;  // nullptr: not set
    const char* disable;
    bool disabled;
};

// The framework finds this by argument-dependent lookup, so it must stay in the same namespace as
// DEV_IE_CASE. Failures then show the label instead of raw bytes.
void PrintTo(const DEV_IE_CASE& c, std::ostream* os) { *os << c.label; }

class RtmCfgDevIe : public ::testing::TestWithParam<DEV_IE_CASE>
{};

TEST_P(RtmCfgDevIe, OnlyDisableWithoutEnableTurnsAssertionsIntoWarnings)
{
    const DEV_IE_CASE c = GetParam();
    // A null pointer leaves the key unset, which is a different case from setting it to "off".
    if (c.enable) cfg_set_value("rtm_force_enable_dev_assert", c.enable);
    if (c.disable) cfg_set_value("rtm_force_disable_dev_assert", c.disable);
    EXPECT_EQ(RTM_CFG::is_dev_ie_disabled(), c.disabled);

    // The first answer is kept for the process.
    cfg_set_value("rtm_force_enable_dev_assert", c.disabled ? "on" : "off");
    cfg_set_value("rtm_force_disable_dev_assert", c.disabled ? "off" : "on");
    EXPECT_EQ(RTM_CFG::is_dev_ie_disabled(), c.disabled);
    EXPECT_TRUE(l_recorded().empty());
}

// Assertions are off only when disable is "on" and enable is not. With both "on", enable wins.
INSTANTIATE_TEST_SUITE_P(
    Switches, RtmCfgDevIe,
    ::testing::Values(DEV_IE_CASE{"Neither", nullptr, nullptr, false}, DEV_IE_CASE{"DisableOnly", nullptr, "on", true},
                      DEV_IE_CASE{"DisableWithEnableOff", "off", "on", true}, DEV_IE_CASE{"Both", "on", "on", false},
                      DEV_IE_CASE{"EnableOnly", "on", nullptr, false}),
    [](const ::testing::TestParamInfo<DEV_IE_CASE>& info) { return std::string(info.param.label); });

TEST(RtmCfgIeDisabled, KeyTakesThePathFromTheFirstTelvoraFolder)
{
    // The key is the prefix, the path from the first matching folder with its leading slash, a
    // colon and the line. "/home/u/telvora/b/telvora/x.cpp" with "12" gives
    // "/telvora/b/telvora/x.cpp:12", not the shorter "/telvora/x.cpp:12" that the last match would
    // give.
    cfg_set_value("rtm_disable_ie_/telvora/b/telvora/x.cpp:12", "on");
    cfg_set_value("rtm_disable_ie_src/x.cpp:12", "on");
    EXPECT_TRUE(RTM_CFG::is_ie_disabled("/home/u/telvora/b/telvora/x.cpp", "12"));
    EXPECT_FALSE(RTM_CFG::is_ie_disabled("/home/u/telvora/b/telvora/x.cpp", "13"));
    // The first match here is the later folder, so the path part is "/telvora/x.cpp", for which no
    // key is set.
    EXPECT_FALSE(RTM_CFG::is_ie_disabled("/home/u/b/telvora/x.cpp", "12"));
    // Without such a folder the path is used whole. In the next check the folder name opens the
    // path with no slash before it; it is not stripped off, so the "src/x.cpp:12" key does not
    // apply.
    EXPECT_TRUE(RTM_CFG::is_ie_disabled("src/x.cpp", "12"));
    EXPECT_FALSE(RTM_CFG::is_ie_disabled("telvora/src/x.cpp", "12"));
    EXPECT_TRUE(l_recorded().empty());
}
